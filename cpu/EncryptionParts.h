// The three measured parts of the encryption kernel (AES-128 CFB, SHA-256,
// ECDSA verification), split out so each can be run and checked on its own.
#pragma once

#include <cryptopp/eccrypto.h>
#include <cryptopp/oids.h>
#include <cryptopp/sha.h>

#include <cstdint>
#include <iostream>
#include <string>

#include "record/PerformanceTimer.h"

// Every timed call works on one 1 MiB block.
constexpr int kCryptoBlockBytes = 1048576;
// The clock is read once per this many calls so it costs little against them.
constexpr int kCallsPerPass = 10;

using EcdsaSha256 = CryptoPP::ECDSA<CryptoPP::ECP, CryptoPP::SHA256>;

// The outcome of one timed part: calls made, bytes they processed, the time
// from the start to the reading that ended the loop, and bytes per second.
struct PartRun {
    uint64_t operations = 0;
    int64_t bytes = 0;
    double elapsedSeconds = 0.0;
    double rate = 0.0;
};

// Makes `call` ten times per pass until a clock reading after a pass lies
// beyond partNs nanoseconds from the start; the first pass always runs.
template <typename Call>
PartRun TimePart(double partNs, Call&& call) {
    PartRun run;
    const int64_t start = getTimeNSec();
    const int64_t deadline = static_cast<int64_t>(static_cast<double>(start) + partNs);
    int64_t now = start;
    do {
        for (int i = 0; i < kCallsPerPass; ++i) call();
        run.operations += kCallsPerPass;
        now = getTimeNSec();
    } while (now <= deadline);
    run.bytes = static_cast<int64_t>(run.operations) * kCryptoBlockBytes;
    run.elapsedSeconds = static_cast<double>(now - start) / 1e9;
    run.rate = static_cast<double>(run.bytes) / run.elapsedSeconds;
    return run;
}

// AES-128 in CFB mode, encrypting one buffer in place call after call.
PartRun EncryptAES(double partNs);

// SHA-256 updates over one buffer; the hash is never finalised.
PartRun HashSHA256(double partNs);

// Verifications of one signature over a 1 MiB message. The rate stands only
// when every verification succeeded; otherwise it is 0.0.
struct VerifyRun {
    PartRun run;
    int32_t verified = 0;
    bool allVerified() const { return static_cast<uint64_t>(verified) == run.operations; }
};
VerifyRun TimeVerifications(double partNs, const EcdsaSha256::Verifier& verifier,
                            const CryptoPP::byte* message, const std::string& signature);

// The whole ECDSA part on the given curve: key set-up, one signature, the
// timed verifications and the debug line. Library exceptions leave it.
double MeasureECDSA(double partNs, const CryptoPP::OID& curve);

// The ECDSA part's exception scope: any exception of `body` is reported on
// standard error, in debug mode or not, and scores 0.0 for that part.
template <typename Body>
double GuardECDSA(Body&& body) {
    try {
        return body();
    } catch (const CryptoPP::Exception& e) {
        std::cerr << "DEBUG: [ECDSA] Exception: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "DEBUG: [ECDSA] Exception: Unknown" << std::endl;
    }
    return 0.0;
}

// The kernel on a chosen curve: the three parts in order, their rates stored
// in this worker's encryptionResult record, and their mean returned.
double EncryptData(int seconds, int procIndex, const CryptoPP::OID& curve);

// "<label><bytes> \ <elapsed> \ <rate>", numbers as a default stream writes them.
std::string PartDebugLine(const char* label, const PartRun& run);

// secp128r2, the curve the kernel verifies on.
CryptoPP::OID KernelCurve();
