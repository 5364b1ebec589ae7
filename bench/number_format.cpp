// Times the number format engine alone: every value of a file of doubles
// shown through one compiled code, the text appended to one reused string,
// as a writer does for each cell. Prints the time of each round in seconds,
// as JSON.
//
//   number_format CODE VALUES_FILE ROUNDS

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/text/number_format.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: number_format CODE VALUES_FILE ROUNDS\n";
        return 2;
    }
    const auto parsed = tabrix::NumberFormat::parse(argv[1]);
    if (!parsed) {
        std::cerr << parsed.error() << "\n";
        return 2;
    }
    const tabrix::NumberFormat& format = *parsed;
    std::ifstream file(argv[2], std::ios::binary);
    std::vector<double> values;
    for (double value; file.read(reinterpret_cast<char*>(&value), sizeof value);) values.push_back(value);
    const int rounds = std::stoi(argv[3]);
    std::string out;
    std::size_t characters = 0;  // kept, so that no round can be left out
    std::cout << "[";
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (const double value : values) {
            out.clear();
            format.show_number(value, out);
            characters += out.size();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::cout << (round ? ", " : "") << took.count();
    }
    std::cout << "]\n";
    std::cerr << characters << " characters\n";
}
