// CPU test 4: AES-128 CFB encryption, SHA-256 hashing and ECDSA verification
// through Crypto++, each for a third of the run time, in bytes per second.
#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>
#include <cryptopp/randpool.h>
#include <cryptopp/secblock.h>

#include <sstream>

#include "cpu/EncryptionParts.h"
#include "cpu/TestCPUNative.h"
#include "record/Baseline.h"

namespace {
// Fed to every data pool before it draws. The pools also mix in the time, so
// the data differ from run to run; no rate depends on the bytes.
constexpr CryptoPP::byte kPoolEntropy[2] = {0x49, 0x42};
// Any exponent below the curve order makes a valid key; a small one keeps
// the key set-up cheap.
constexpr int kPrivateExponent = 7;

constexpr const char* kAesLabel = "AES Encrypted\\Elapsed\\Bps: ";
constexpr const char* kShaLabel = "SHA256 Hashed\\Elapsed\\Bps: ";
constexpr const char* kEcdsaLabel = "ECDSA verified\\Elapsed\\Bps: ";

void SeedDataPool(CryptoPP::RandomPool& pool) { pool.IncorporateEntropy(kPoolEntropy, sizeof(kPoolEntropy)); }

void FillFromDataPool(CryptoPP::SecByteBlock& block) {
    CryptoPP::RandomPool pool;
    SeedDataPool(pool);
    pool.GenerateBlock(block, block.size());
}
}  // namespace

CryptoPP::OID KernelCurve() { return CryptoPP::ASN1::secp128r2(); }

std::string PartDebugLine(const char* label, const PartRun& run) {
    std::ostringstream line;
    line << label << run.bytes << " \\ " << run.elapsedSeconds << " \\ " << run.rate;
    return line.str();
}

PartRun EncryptAES(double partNs) {
    CryptoPP::SecByteBlock key(CryptoPP::AES::DEFAULT_KEYLENGTH);
    CryptoPP::byte iv[CryptoPP::AES::BLOCKSIZE];
    CryptoPP::SecByteBlock buffer(kCryptoBlockBytes);
    {
        CryptoPP::RandomPool pool;
        SeedDataPool(pool);
        pool.GenerateBlock(key, key.size());
        pool.GenerateBlock(iv, sizeof(iv));
        pool.GenerateBlock(buffer, buffer.size());
    }
    CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption cipher;
    cipher.SetKeyWithIV(key, key.size(), iv);
    // In place, and the feedback state runs on: every call encrypts the
    // previous call's ciphertext, so no call can be skipped or cached.
    return TimePart(partNs, [&] { cipher.ProcessData(buffer, buffer, kCryptoBlockBytes); });
}

PartRun HashSHA256(double partNs) {
    CryptoPP::SHA256 hash;
    CryptoPP::SecByteBlock buffer(kCryptoBlockBytes);
    FillFromDataPool(buffer);
    return TimePart(partNs, [&] { hash.Update(buffer, kCryptoBlockBytes); });
}

VerifyRun TimeVerifications(double partNs, const EcdsaSha256::Verifier& verifier,
                            const CryptoPP::byte* message, const std::string& signature) {
    VerifyRun result;
    const auto* sig = reinterpret_cast<const CryptoPP::byte*>(signature.data());
    result.run = TimePart(partNs, [&] {
        if (verifier.VerifyMessage(message, kCryptoBlockBytes, sig, signature.size())) ++result.verified;
    });
    if (!result.allVerified()) result.run.rate = 0.0;
    return result;
}

double MeasureECDSA(double partNs, const CryptoPP::OID& curve) {
    CryptoPP::SecByteBlock message(kCryptoBlockBytes);
    EcdsaSha256::PrivateKey privateKey;
    EcdsaSha256::PublicKey publicKey;
    const CryptoPP::Integer exponent(kPrivateExponent);
    FillFromDataPool(message);

    const CryptoPP::DL_GroupParameters_EC<CryptoPP::ECP> group(curve);
    privateKey.Initialize(group, exponent);
    privateKey.MakePublicKey(publicKey);
    const EcdsaSha256::Signer signer(privateKey);
    const EcdsaSha256::Verifier verifier(publicKey);
    CryptoPP::AutoSeededRandomPool signingPool;

    // The one signature, made before the clock starts.
    std::string signature(signer.MaxSignatureLength(), '\0');
    const size_t length = signer.SignMessage(signingPool, message, kCryptoBlockBytes,
                                             reinterpret_cast<CryptoPP::byte*>(signature.data()));
    signature.resize(length);

    const VerifyRun verify = TimeVerifications(partNs, verifier, message, signature);
    if (!verify.allVerified()) return 0.0;
    if (DEBUG_MODE) Logger(PartDebugLine(kEcdsaLabel, verify.run));
    return verify.run.rate;
}

double EncryptData(int seconds, int procIndex, const CryptoPP::OID& curve) {
    const double partSeconds = static_cast<double>(seconds) / 3.0;
    const double partNs = partSeconds * 1e9;
    double* rates = mTable->encryptionResult[procIndex];

    const PartRun aes = EncryptAES(partNs);
    rates[0] = aes.rate;
    if (DEBUG_MODE) Logger(PartDebugLine(kAesLabel, aes));

    const PartRun sha = HashSHA256(partNs);
    rates[1] = sha.rate;
    if (DEBUG_MODE) Logger(PartDebugLine(kShaLabel, sha));

    const double ecdsa = GuardECDSA([&] { return MeasureECDSA(partNs, curve); });
    rates[2] = ecdsa;

    return (aes.rate + sha.rate + ecdsa) / 3.0;
}

double NEWEncryptData(int seconds, int procIndex) { return EncryptData(seconds, procIndex, KernelCurve()); }
