#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "core/threads/change_gate.hpp"
#include "core/threads/rw_lock.hpp"

namespace tabrix {

// The common head of every model record: an intrusive reference count and the
// record's own reader/writer lock, 8 bytes in all.
class SharedRecord {
public:
    SharedRecord() = default;
    SharedRecord(const SharedRecord&) : SharedRecord() {}
    SharedRecord& operator=(const SharedRecord&) = delete;

    RwLock& lock() const { return lock_; }

private:
    template <class T>
    friend class Shared;

    mutable std::atomic<std::uint32_t> references_{0};
    mutable RwLock lock_;
};

// The write lock of a change to a record: every change of the model is made
// under one. The first a change takes passes the change gate before it
// locks anything, so that no walk let out through the gate sees the change
// (change_gate.hpp); the rest pass at once.
class ChangeLock {
public:
    explicit ChangeLock(const SharedRecord& record) : lock_(passed(record).lock()) {}

private:
    static const SharedRecord& passed(const SharedRecord& record) {
        change_gate::pass();
        return record;
    }

    WriteLock lock_;
};

// A shared handle: one counted reference to a record. The record is freed
// with its last handle.
template <class T>
class Shared {
public:
    Shared() = default;
    template <class... Args>
    static Shared make(Args&&... args) {
        return first_reference(new T(std::forward<Args>(args)...));
    }
    // The same, in memory from `place` (the class's operator new(size, Place&)).
    template <class Place, class... Args>
    static Shared make_in(Place& place, Args&&... args) {
        return first_reference(new (place) T(std::forward<Args>(args)...));
    }

    // Another handle to a record that is known to be alive.
    static Shared share(T* record) { return Shared(record); }
    // Takes over a reference that a raw pointer stands for (see detach).
    static Shared adopt(T* record) {
        Shared handle;
        handle.record_ = record;
        return handle;
    }
    // Gives up the handle without dropping its reference: the caller keeps it
    // as a raw pointer, to adopt later.
    T* detach() { return std::exchange(record_, nullptr); }
    // Drops the reference a raw pointer stands for, but leaves a record that
    // has none left to the caller: true when it must dispose of it.
    static bool release_last(T* record) {
        // A count of one is the caller's own reference: no one else holds
        // the record, so no one can share it meanwhile.
        if (record->references_.load(std::memory_order_acquire) == 1) return true;
        return record->references_.fetch_sub(1, std::memory_order_acq_rel) == 1;
    }

    Shared(const Shared& other) : record_(other.record_) { retain(); }
    Shared(Shared&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
    Shared& operator=(Shared other) noexcept {
        std::swap(record_, other.record_);
        return *this;
    }
    ~Shared() { drop(); }

    T* get() const { return record_; }
    T* operator->() const { return record_; }
    T& operator*() const { return *record_; }
    explicit operator bool() const { return record_ != nullptr; }

private:
    explicit Shared(T* record) : record_(record) { retain(); }

    // No one else sees a new record yet: its first reference is counted
    // without a locked instruction.
    static Shared first_reference(T* record) {
        record->references_.store(1, std::memory_order_relaxed);
        return adopt(record);
    }

    void retain() const {
        if (record_) record_->references_.fetch_add(1, std::memory_order_relaxed);
    }
    void drop() {
        if (record_ && record_->references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete record_;
    }

    T* record_ = nullptr;
};

}  // namespace tabrix
