// The encryption kernel: its timing scheme, its three parts with real
// Crypto++ objects, the rates it stores for its worker, and its ECDSA failure
// paths.
#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "TestDir.h"
#include "cpu/EncryptionParts.h"
#include "cpu/TestCPUNative.h"
#include "record/Baseline.h"
#include "record/PerformanceTimer.h"

namespace {
using CryptoPP::byte;

constexpr int64_t kPassBytes = 10LL * 1048576;

std::vector<byte> Hex(const std::string& hex) {
    std::vector<byte> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<byte>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

bool Near(double a, double b, double relative) { return std::fabs(a - b) <= relative * std::fabs(b); }

// The kernel stores into the shared worker table, which a record maps.
class EncryptionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { static Baseline record; }
    void TearDown() override { DEBUG_MODE = false; }
};

// The standard CFB128-AES128 encryption vector (NIST SP 800-38A, F.3.13).
const std::string kCfbKey = "2b7e151628aed2a6abf7158809cf4f3c";
const std::string kCfbIv = "000102030405060708090a0b0c0d0e0f";
const std::string kCfbPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const std::string kCfbCipher =
    "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
    "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6";
}  // namespace

TEST_F(EncryptionTest, TimePartMakesPassesOfTenAndDividesBytesByElapsed) {
    struct Case {
        const char* name;
        double partNs;
        useconds_t callSleepUs;
        bool exactlyOnePass;
    };
    const Case cases[] = {
        {"cheap calls run until the part time", 50e6, 0, false},
        {"a pass longer than the part time runs once", 1e6, 2000, true},
        {"a part time of zero still runs one pass", 0.0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t calls = 0;
        const PartRun run = TimePart(c.partNs, [&] {
            ++calls;
            if (c.callSleepUs) usleep(c.callSleepUs);
        });
        EXPECT_EQ(run.operations, calls);
        EXPECT_EQ(run.operations % 10, 0u);
        EXPECT_GE(run.operations, 10u);
        if (c.exactlyOnePass) {
            EXPECT_EQ(run.operations, 10u);
        }
        EXPECT_EQ(run.bytes, static_cast<int64_t>(run.operations) * 1048576);
        EXPECT_GE(run.elapsedSeconds, c.partNs / 1e9);
        EXPECT_EQ(run.rate, static_cast<double>(run.bytes) / run.elapsedSeconds);
    }
}

TEST_F(EncryptionTest, DebugLinesHoldSingleBackslashesAndDefaultNumbers) {
    PartRun run;
    run.operations = 10;
    run.bytes = kPassBytes;
    run.elapsedSeconds = 0.5;
    run.rate = 20971520.0;
    EXPECT_EQ(PartDebugLine("AES Encrypted\\Elapsed\\Bps: ", run),
              "AES Encrypted\\Elapsed\\Bps: 10485760 \\ 0.5 \\ 2.09715e+07");
    run.elapsedSeconds = 1.0 / 3.0;
    run.rate = 31457280.0;
    EXPECT_EQ(PartDebugLine("SHA256 Hashed\\Elapsed\\Bps: ", run),
              "SHA256 Hashed\\Elapsed\\Bps: 10485760 \\ 0.333333 \\ 3.14573e+07");
}

// The cipher the kernel times must be the standard one: out of place it
// reproduces the published vector on every build.
TEST_F(EncryptionTest, AesCfbGivesTheStandardVector) {
    const std::vector<byte> key = Hex(kCfbKey), iv = Hex(kCfbIv), plain = Hex(kCfbPlain);
    CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption cipher;
    cipher.SetKeyWithIV(key.data(), key.size(), iv.data());
    std::vector<byte> out(plain.size());
    // Two calls on one object continue the feedback state, as the kernel's do.
    cipher.ProcessData(out.data(), plain.data(), 32);
    cipher.ProcessData(out.data() + 32, plain.data() + 32, 32);
    EXPECT_EQ(out, Hex(kCfbCipher));
}

#if !defined(__arm__)
// Crypto++ 8.7's ARMv7 code gets in-place CFB wrong (speed unaffected), so the
// kernel's in-place call is checked against the vector on the host build only.
TEST_F(EncryptionTest, AesCfbInPlaceGivesTheStandardVectorOnTheHost) {
    const std::vector<byte> key = Hex(kCfbKey), iv = Hex(kCfbIv);
    std::vector<byte> buffer = Hex(kCfbPlain);
    CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption cipher;
    cipher.SetKeyWithIV(key.data(), key.size(), iv.data());
    cipher.ProcessData(buffer.data(), buffer.data(), 32);
    cipher.ProcessData(buffer.data() + 32, buffer.data() + 32, 32);
    EXPECT_EQ(buffer, Hex(kCfbCipher));
}
#endif

TEST_F(EncryptionTest, AesAndShaPartsMakeOnePassForAZeroPartTime) {
    struct Case {
        const char* name;
        PartRun (*part)(double);
    };
    const Case cases[] = {{"AES", EncryptAES}, {"SHA-256", HashSHA256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PartRun run = c.part(0.0);
        EXPECT_EQ(run.operations, 10u);
        EXPECT_EQ(run.bytes, kPassBytes);
        EXPECT_GT(run.elapsedSeconds, 0.0);
        EXPECT_EQ(run.rate, static_cast<double>(kPassBytes) / run.elapsedSeconds);
    }
}

TEST_F(EncryptionTest, KernelCurveIsSecp128r2) {
    EXPECT_TRUE(KernelCurve() == CryptoPP::OID(1) + 3 + 132 + 0 + 29);
}

// A real key pair on the kernel's curve: its signature verifies on every
// call, and any change to signature or message fails every call and scores 0.
TEST_F(EncryptionTest, VerificationsScoreOnlyWhenEverySignatureVerifies) {
    CryptoPP::AutoSeededRandomPool rng;
    EcdsaSha256::PrivateKey privateKey;
    privateKey.Initialize(CryptoPP::DL_GroupParameters_EC<CryptoPP::ECP>(KernelCurve()), CryptoPP::Integer(7));
    ASSERT_TRUE(privateKey.Validate(rng, 3));
    EcdsaSha256::PublicKey publicKey;
    privateKey.MakePublicKey(publicKey);
    const EcdsaSha256::Signer signer(privateKey);
    const EcdsaSha256::Verifier verifier(publicKey);

    std::vector<byte> message(1048576);
    rng.GenerateBlock(message.data(), message.size());
    std::string signature(signer.MaxSignatureLength(), '\0');
    signature.resize(signer.SignMessage(rng, message.data(), message.size(), reinterpret_cast<byte*>(signature.data())));
    ASSERT_EQ(signature.size(), 32u);

    struct Case {
        const char* name;
        size_t signatureBit;  // bit of the signature to flip, or none
        size_t messageByte;   // byte of the message to change, or none
        bool verifies;
    };
    constexpr size_t kNone = static_cast<size_t>(-1);
    const Case cases[] = {
        {"genuine signature", kNone, kNone, true},
        {"signature with one bit flipped", 77, kNone, false},
        {"message with its last byte changed", kNone, 1048575, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string sig = signature;
        std::vector<byte> msg = message;
        if (c.signatureBit != kNone) sig[c.signatureBit / 8] = static_cast<char>(sig[c.signatureBit / 8] ^ (1 << (c.signatureBit % 8)));
        if (c.messageByte != kNone) msg[c.messageByte] ^= 0x01;

        testing::internal::CaptureStderr();
        const VerifyRun run = TimeVerifications(0.0, verifier, msg.data(), sig);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(run.run.operations, 10u);
        EXPECT_EQ(run.run.bytes, kPassBytes);
        if (c.verifies) {
            EXPECT_EQ(run.verified, 10);
            EXPECT_TRUE(run.allVerified());
            EXPECT_EQ(run.run.rate, static_cast<double>(kPassBytes) / run.run.elapsedSeconds);
        } else {
            EXPECT_EQ(run.verified, 0);
            EXPECT_FALSE(run.allVerified());
            EXPECT_EQ(run.run.rate, 0.0);
        }
    }
}

// One second split in three: every part measures at least a third of a
// second, stores a positive rate in this worker's record only, and the
// kernel returns their plain mean; the debug lines match the stored rates.
TEST_F(EncryptionTest, KernelStoresThreePositiveRatesAndReturnsTheirMean) {
    ScopedWorkDir dir;
    DEBUG_MODE = true;
    constexpr int kWorker = 1023;
    for (double& r : mTable->encryptionResult[kWorker - 1]) r = -7.0;
    for (double& r : mTable->encryptionResult[kWorker]) r = -1.0;

    const double mean = NEWEncryptData(1, kWorker);

    const double* rates = mTable->encryptionResult[kWorker];
    EXPECT_GT(rates[0], 0.0);
    EXPECT_GT(rates[1], 0.0);
    EXPECT_GT(rates[2], 0.0) << "the kernel's own signature did not verify";
    EXPECT_EQ(mean, (rates[0] + rates[1] + rates[2]) / 3.0);
    for (double r : mTable->encryptionResult[kWorker - 1]) EXPECT_EQ(r, -7.0);

    const std::vector<std::string> lines = KernelLogTexts();
    ASSERT_EQ(lines.size(), 3u);
    const char* labels[] = {"AES Encrypted\\Elapsed\\Bps: ", "SHA256 Hashed\\Elapsed\\Bps: ",
                            "ECDSA verified\\Elapsed\\Bps: "};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(labels[k]);
        const auto m = Fields(lines[k], {labels[k], " \\ ", " \\ "});
        ASSERT_TRUE(m) << lines[k];
        const std::string& count = (*m)[0];
        ASSERT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << count;
        const int64_t bytes = std::stoll(count);
        const double elapsed = std::stod((*m)[1]);
        const double rate = std::stod((*m)[2]);
        EXPECT_EQ(bytes % kPassBytes, 0);
        EXPECT_GE(bytes, kPassBytes);
        EXPECT_GE(elapsed, 0.333333);
        EXPECT_TRUE(Near(rate, rates[k], 1e-5)) << rate << " vs " << rates[k];
        EXPECT_TRUE(Near(rate, static_cast<double>(bytes) / elapsed, 1e-4));
    }
}

// A library exception in the ECDSA part (here: a curve the library does not
// know) is reported on standard error without "-debug", scores 0.0 for that part
// over an earlier rate, and leaves the AES and SHA-256 rates standing.
TEST_F(EncryptionTest, EcdsaExceptionScoresThePartZeroAndKeepsTheOthers) {
    ScopedWorkDir dir;
    constexpr int kWorker = 5;
    mTable->encryptionResult[kWorker][2] = 12345.0;

    testing::internal::CaptureStderr();
    const double mean = EncryptData(0, kWorker, CryptoPP::OID(1) + 2 + 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DEBUG: [ECDSA] Exception: BER decode error: unknown object identifier\n");

    const double* rates = mTable->encryptionResult[kWorker];
    EXPECT_GT(rates[0], 0.0);
    EXPECT_GT(rates[1], 0.0);
    EXPECT_EQ(rates[2], 0.0);
    EXPECT_EQ(mean, (rates[0] + rates[1]) / 3.0);
    EXPECT_FALSE(std::filesystem::exists("debug.log"));
}

TEST_F(EncryptionTest, EcdsaScopeCatchesEveryException) {
    struct Case {
        const char* name;
        void (*body)();
        const char* message;
    };
    const Case cases[] = {
        {"library exception", [] { throw CryptoPP::InvalidArgument("bad key"); },
         "DEBUG: [ECDSA] Exception: bad key\n"},
        {"memory not obtained", [] { throw std::bad_alloc(); }, "DEBUG: [ECDSA] Exception: Unknown\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const double rate = GuardECDSA([&]() -> double {
            c.body();
            return 1.0;
        });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(rate, 0.0);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(GuardECDSA([] { return 42.5; }), 42.5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
