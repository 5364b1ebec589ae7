// Reads one letter reference per line and prints "row column" or "failure".
#include <iostream>
#include <string>

#include "core/utils.hpp"

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        auto coordinate = tabrix::letter_to_coordinate(line);
        if (coordinate) {
            std::cout << coordinate->row << ' ' << coordinate->column << '\n';
        } else {
            std::cout << "failure\n";
        }
    }
}
