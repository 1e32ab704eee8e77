// Reads back the debug lines the kernels write to ./debug.log and takes the
// numbers out of them.
#pragma once

#include <cctype>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The texts of the log's lines, without their "<seconds>: " stamps. A line
// without a well-formed stamp is kept whole so that a comparison shows it.
inline std::vector<std::string> KernelLogTexts() {
    std::ifstream in("debug.log");
    std::vector<std::string> texts;
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(": ");
        const std::string stamp = line.substr(0, colon);
        const size_t dot = stamp.find('.');
        bool stamped = colon != std::string::npos && dot != std::string::npos && dot > 0 && stamp.size() - dot == 7;
        for (size_t i = 0; stamped && i < stamp.size(); ++i) {
            if (i != dot && !std::isdigit(static_cast<unsigned char>(stamp[i]))) stamped = false;
        }
        texts.push_back(stamped ? line.substr(colon + 2) : line);
    }
    return texts;
}

// Splits "<literal 0><field 0><literal 1><field 1>...<field n-1>" into its n
// fields, the last running to the end; nothing when a literal is missing or
// a field is empty.
inline std::optional<std::vector<std::string>> Fields(std::string_view text,
                                                      std::initializer_list<std::string_view> literals) {
    std::vector<std::string_view> lits(literals);
    if (lits.empty() || text.substr(0, lits[0].size()) != lits[0]) return std::nullopt;
    std::vector<std::string> fields;
    size_t pos = lits[0].size();
    for (size_t i = 1; i <= lits.size(); ++i) {
        const size_t end = i < lits.size() ? text.find(lits[i], pos) : text.size();
        if (end == std::string_view::npos || end == pos) return std::nullopt;
        fields.emplace_back(text.substr(pos, end - pos));
        if (i < lits.size()) pos = end + lits[i].size();
    }
    return fields;
}
