// Reads a results file back and checks it the way the results service does.
#pragma once

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>

#include <fstream>
#include <iterator>
#include <string>

// Written out here rather than taken from the program, so a changed key in
// the program fails the tests.
inline const std::string kServiceKey =
    "H4r!Vx8@Kq2#Tz6$Mn0%Pb5^Wd9&Yf3*Lc7(Sg1)Ej4-Ua8=Ro2+Ik6;Nv0:Qe5?Gx9/"
    "Bt3.Zm7,Dh1~Fw4_Cy8!Jl2@Ps6#Ak0$Ou5%Xi9&Vr3*Tn7^Eq1(Hb4)Wg8-";

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Upper-case hexadecimal SHA-1 of text followed by key.
inline std::string Sha1Hex(const std::string& text, const std::string& key) {
    std::string digest;
    CryptoPP::SHA1 sha;
    CryptoPP::StringSource(text + key, true,
                           new CryptoPP::HashFilter(sha, new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest))));
    return digest;
}

struct CheckedResultsFile {
    bool valid = false;
    std::string yaml;      // everything before the last "\nChecksum: "
    std::string checksum;  // everything after it
};

inline CheckedResultsFile VerifyResultsFile(const std::string& content, const std::string& key = kServiceKey) {
    CheckedResultsFile file;
    const std::string label = "\nChecksum: ";
    const std::size_t at = content.rfind(label);
    if (at == std::string::npos) return file;
    file.yaml = content.substr(0, at);
    file.checksum = content.substr(at + label.size());
    file.valid = file.checksum.size() == 40 && file.checksum == Sha1Hex(file.yaml, key);
    return file;
}
