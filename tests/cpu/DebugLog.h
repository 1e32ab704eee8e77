// Reading back the debug lines that the CPU kernels and the runner write to
// ./debug.log, and taking the numbers out of them.
#pragma once

#include <cctype>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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

// The text of the last line of ./debug.log, without its stamp.
inline std::string LastLogText() {
    const std::vector<std::string> texts = KernelLogTexts();
    return texts.empty() ? std::string() : texts.back();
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

// The same fields, or none at all when the text does not have that shape.
inline std::vector<std::string> FieldsOf(std::string_view text, std::initializer_list<std::string_view> literals) {
    return Fields(text, literals).value_or(std::vector<std::string>());
}

inline int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}
