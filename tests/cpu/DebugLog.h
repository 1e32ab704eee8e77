// Reading back the debug lines that the CPU kernels and the runner write.
#pragma once

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of the last line of ./debug.log, without its time and ": ".
inline std::string LastLogText() {
    std::string log = ReadFile("debug.log");
    if (log.empty() || log.back() != '\n') return "";
    log.pop_back();
    const std::string line = log.substr(log.rfind('\n') == std::string::npos ? 0 : log.rfind('\n') + 1);
    const std::size_t colon = line.find(": ");
    return colon == std::string::npos ? "" : line.substr(colon + 2);
}

// Splits text into the parts between the given literals, which must appear in
// order, the first at the very start; the last part runs to the end. Empty
// when the text does not have that shape or a part is empty.
inline std::vector<std::string> FieldsOf(const std::string& text, std::initializer_list<const char*> literals) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    bool first = true;
    for (const char* literal : literals) {
        const std::size_t found = text.find(literal, at);
        if (found == std::string::npos || (first && found != 0)) return {};
        if (!first) {
            if (found == at) return {};
            fields.push_back(text.substr(at, found - at));
        }
        at = found + std::string(literal).size();
        first = false;
    }
    if (at >= text.size()) return {};
    fields.push_back(text.substr(at));
    return fields;
}

inline int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}
