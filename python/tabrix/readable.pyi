# The read-only views and their searches.
