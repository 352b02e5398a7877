// Release manifests and signatures against the standard tools: files made by
// sha256sum and keys and signatures made by the openssl command must read
// here, and what is made here must check out with those tools.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "update/ed25519.h"
#include "update/manifest.h"
#include "update/release_check.h"
#include "update/sha256.h"
#include "support/files.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

using testsupport::ReadFile;
using testsupport::WriteFile;

class VerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::ScratchFolder("verify_test");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // Runs a shell command in the test folder; true when it exits with 0.
  bool Run(const std::string& command) const {
    const std::string line = "cd '" + dir_.string() + "' && " + command + " 2>>tool_errors.txt";
    return std::system(line.c_str()) == 0;
  }

  // A fresh Ed25519 key made by the openssl command, and its raw public key.
  update::Ed25519PublicKey OpensslKey(const std::string& name) const {
    EXPECT_TRUE(Run("openssl genpkey -algorithm ed25519 -out " + name + ".pem"));
    EXPECT_TRUE(Run("openssl pkey -in " + name + ".pem -pubout -outform DER -out " + name + ".pub.der"));
    const std::string der = ReadFile(dir_ / (name + ".pub.der"));
    update::Ed25519PublicKey key{};
    EXPECT_EQ(der.size(), 44u);  // the 12-byte SubjectPublicKeyInfo head and the raw key
    if (der.size() >= key.size()) std::copy(der.end() - key.size(), der.end(), key.begin());
    return key;
  }

  // SHA256SUMS over `files` by sha256sum, signed by the openssl command
  // with the key `name`.pem.
  void SignWithTools(const std::string& files, const std::string& name = "release") const {
    ASSERT_TRUE(Run("sha256sum " + files + " > SHA256SUMS"));
    ASSERT_TRUE(Run("openssl pkeyutl -sign -rawin -inkey " + name + ".pem -in SHA256SUMS -out SHA256SUMS.sig"));
  }

  fs::path dir_;
};

TEST_F(VerifyTest, DigestsAgreeWithSha256sum) {
  EXPECT_EQ(update::ToHex(update::Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(update::ToHex(update::Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // Longer than one read buffer, and not a multiple of it.
  std::string big;
  for (int i = 0; i < 200000; ++i) big += static_cast<char>(i * 7 + i / 256);
  WriteFile(dir_ / "big.bin", big);
  ASSERT_TRUE(Run("sha256sum big.bin > big.sum"));
  const std::optional<update::Sha256Digest> digest = update::Sha256File(dir_ / "big.bin");
  ASSERT_TRUE(digest);
  EXPECT_EQ(update::ToHex(*digest) + "  big.bin\n", ReadFile(dir_ / "big.sum"));
  EXPECT_EQ(*digest, update::Sha256(big));
  // In pieces of any size, empty ones included, as in one.
  for (std::size_t piece : {1u, 63u, 64u, 65536u, 199999u}) {
    update::Sha256Stream stream;
    stream.Add({});
    for (std::size_t at = 0; at < big.size(); at += piece) stream.Add(std::string_view(big).substr(at, piece));
    EXPECT_EQ(stream.Finish(), digest) << piece;
    EXPECT_EQ(stream.Finish(), std::nullopt) << "a digest is given once";
  }

  std::string error;
  EXPECT_FALSE(update::Sha256File(dir_ / "missing.bin", &error));
  EXPECT_NE(error.find("missing.bin"), std::string::npos) << error;
  EXPECT_FALSE(update::Sha256File(dir_, &error)) << "a folder is not a file";
}

TEST_F(VerifyTest, AManifestWrittenBySha256sumReadsAndIsWrittenBackTheSame) {
  WriteFile(dir_ / "ver.lua", "[vers]\r\nhall_script=1.0.1\r\n");
  WriteFile(dir_ / "verser.ini", "[vers]\r\n");
  WriteFile(dir_ / "hall/script/script.gxp", std::string(70000, 'x'));
  WriteFile(dir_ / "a b.txt", "blank in the name");
  ASSERT_TRUE(Run("LC_ALL=C sha256sum 'a b.txt' hall/script/script.gxp ver.lua verser.ini > SHA256SUMS"));
  const std::string text = ReadFile(dir_ / "SHA256SUMS");

  std::string error;
  const std::optional<update::Manifest> manifest = update::Manifest::Parse(text, &error);
  ASSERT_TRUE(manifest) << error;
  ASSERT_EQ(manifest->Entries().size(), 4u);
  const update::ManifestEntry* archive = manifest->Find("hall/script/script.gxp");
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->digest, *update::Sha256File(dir_ / "hall/script/script.gxp"));
  EXPECT_NE(manifest->Find("a b.txt"), nullptr);
  EXPECT_EQ(manifest->Find("hall/script"), nullptr);
  EXPECT_EQ(manifest->Find("HALL/script/script.gxp"), nullptr) << "server paths are exact";
  EXPECT_EQ(manifest->Format(), text);

  // Made from entries, in any order, it is the same text.
  std::vector<update::ManifestEntry> entries(manifest->Entries().rbegin(), manifest->Entries().rend());
  const std::optional<update::Manifest> made = update::Manifest::FromEntries(entries, &error);
  ASSERT_TRUE(made) << error;
  EXPECT_EQ(made->Format(), text);
  WriteFile(dir_ / "ours.sums", made->Format());
  EXPECT_TRUE(Run("sha256sum --check --strict --quiet ours.sums"));

  EXPECT_TRUE(update::Manifest::Parse("", &error)) << "sha256sum of no files writes nothing";
}

struct BadManifest {
  const char* name;
  std::string text;
  const char* reason;  // part of the error
};
void PrintTo(const BadManifest& c, std::ostream* os) { *os << c.name; }

class BadManifestTest : public ::testing::TestWithParam<BadManifest> {};

const std::string kDigestA = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kDigestB = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST_P(BadManifestTest, IsRefusedAsAWholeWithTheLineNamed) {
  const BadManifest& c = GetParam();
  std::string error;
  EXPECT_FALSE(update::Manifest::Parse(c.text, &error));
  EXPECT_NE(error.find(c.reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Manifests, BadManifestTest,
    ::testing::Values(
        BadManifest{"crlf", kDigestA + "  ver.lua\r\n", "line 1: ends in CR-LF"},
        BadManifest{"crlf_second", kDigestA + "  ver.lua\n" + kDigestB + "  verser.ini\r\n", "line 2: ends in CR-LF"},
        BadManifest{"upper_case", Upper(kDigestA) + "  ver.lua\n", "line 1: upper-case"},
        BadManifest{"one_upper_digit", kDigestA.substr(0, 63) + "D  ver.lua\n", "upper-case"},
        BadManifest{"duplicate", kDigestA + "  ver.lua\n" + kDigestB + "  verser.ini\n" + kDigestB + "  ver.lua\n",
                    "line 3: ver.lua is listed twice (first on line 1)"},
        BadManifest{"no_last_line_feed", kDigestA + "  ver.lua", "line 1: no line feed"},
        BadManifest{"empty_line", kDigestA + "  ver.lua\n\n", "line 2: is empty"},
        BadManifest{"short_digest", kDigestA.substr(1) + "  ver.lua\n", "line 1:"},
        BadManifest{"long_digest", kDigestA + "0  ver.lua\n", "two blanks"},
        BadManifest{"not_hex", "g" + kDigestA.substr(1) + "  ver.lua\n", "not 64 hex digits"},
        BadManifest{"one_blank", kDigestA + " ver.lua\n", "two blanks"},
        BadManifest{"binary_marker", kDigestA + " *ver.lua\n", "two blanks"},
        BadManifest{"tab", kDigestA + "\t ver.lua\n", "two blanks"},
        BadManifest{"no_path", kDigestA + "  \n", "line 1:"},
        BadManifest{"escaped", "\\" + kDigestA + "  a\\\\b\n", "escaped name"},
        BadManifest{"backslash", kDigestA + "  hall\\script.gxp\n", "backslash"},
        BadManifest{"absolute", kDigestA + "  /etc/passwd\n", "absolute"},
        BadManifest{"dot_dot", kDigestA + "  hall/../../x\n", ".. part"},
        BadManifest{"dot", kDigestA + "  ./ver.lua\n", ". or .. part"},
        BadManifest{"empty_part", kDigestA + "  hall//x\n", "empty part"},
        BadManifest{"trailing_slash", kDigestA + "  hall/\n", "empty part"},
        BadManifest{"byte_order_mark", "\xEF\xBB\xBF" + kDigestA + "  ver.lua\n", "line 1:"},
        BadManifest{"bsd_form", "SHA256 (ver.lua) = " + kDigestA + "\n", "line 1:"}));

TEST_F(VerifyTest, ManifestsMadeFromEntriesRefuseBadPaths) {
  std::string error;
  EXPECT_FALSE(update::Manifest::FromEntries({{"ver.lua", {}}, {"ver.lua", {}}}, &error));
  EXPECT_NE(error.find("listed twice"), std::string::npos) << error;
  EXPECT_FALSE(update::Manifest::FromEntries({{"a\\b", {}}}, &error));
  EXPECT_FALSE(update::Manifest::FromEntries({{"a\nb", {}}}, &error));
  EXPECT_FALSE(update::Manifest::FromEntries({{"../b", {}}}, &error));
}

struct KeyText {
  std::string text;
  bool valid;
};

TEST_F(VerifyTest, APublicKeyIsExactly64HexDigits) {
  const std::string good = "7469e86a058a8d39acab1620087117264c94dedceba50e692d7525e9a3e8bb47";
  const KeyText cases[] = {
      {good, true},
      {Upper(good), true},
      {std::string(64, '0'), true},
      {good.substr(1), false},
      {good + "0", false},
      {"", false},
      {" " + good, false},
      {"g" + good.substr(1), false},
      {good.substr(0, 62) + " 7", false},
  };
  for (const KeyText& c : cases) {
    const auto key = update::ParsePublicKeyHex(c.text);
    EXPECT_EQ(key.has_value(), c.valid) << "'" << c.text << "'";
    if (key) {
      EXPECT_EQ(Upper(update::ToHex(*key)), Upper(c.text));
    }
  }
}

TEST_F(VerifyTest, SignaturesOfTheOpensslCommandVerifyAndOursVerifyThere) {
  const update::Ed25519PublicKey key = OpensslKey("release");
  const std::string message = kDigestA + "  ver.lua\n";
  WriteFile(dir_ / "SHA256SUMS", message);
  ASSERT_TRUE(Run("openssl pkeyutl -sign -rawin -inkey release.pem -in SHA256SUMS -out SHA256SUMS.sig"));
  const std::string theirs = ReadFile(dir_ / "SHA256SUMS.sig");
  ASSERT_EQ(theirs.size(), 64u);
  std::string error;
  EXPECT_TRUE(update::VerifyEd25519(key, message, theirs, &error)) << error;

  // The same key read here signs the same bytes (Ed25519 signatures are
  // deterministic), and the openssl command accepts what we sign.
  const auto signer = update::Ed25519SigningKey::FromPem(ReadFile(dir_ / "release.pem"), &error);
  ASSERT_TRUE(signer) << error;
  EXPECT_EQ(signer->PublicKey(), key);
  const std::string ours = signer->Sign(message);
  EXPECT_EQ(ours, theirs);
  const std::string other = message + kDigestB + "  verser.ini\n";
  WriteFile(dir_ / "other", other);
  WriteFile(dir_ / "other.sig", signer->Sign(other));
  EXPECT_TRUE(
      Run("openssl pkeyutl -verify -rawin -pubin -keyform DER -inkey release.pub.der -in other "
          "-sigfile other.sig > /dev/null"));

  // A key made here is a PEM file the openssl command reads.
  const auto made = update::Ed25519SigningKey::Generate(&error);
  ASSERT_TRUE(made) << error;
  WriteFile(dir_ / "made.pem", made->ToPem());
  ASSERT_TRUE(Run("openssl pkey -in made.pem -pubout -outform DER -out made.pub.der"));
  const std::string der = ReadFile(dir_ / "made.pub.der");
  ASSERT_EQ(der.size(), 44u);
  EXPECT_EQ(update::ToHex(made->PublicKey()),
            update::ToHex(std::span(reinterpret_cast<const std::uint8_t*>(der.data()) + 12, 32)));
  ASSERT_TRUE(Run("openssl pkeyutl -sign -rawin -inkey made.pem -in other -out made.sig"));
  EXPECT_TRUE(update::VerifyEd25519(made->PublicKey(), other, ReadFile(dir_ / "made.sig"), &error)) << error;
}

TEST_F(VerifyTest, ASignatureFailsForOtherBytesAnotherKeyOrTheWrongLength) {
  const update::Ed25519PublicKey key = OpensslKey("release");
  const update::Ed25519PublicKey otherKey = OpensslKey("other");
  const std::string message = kDigestA + "  ver.lua\n";
  WriteFile(dir_ / "m", message);
  ASSERT_TRUE(Run("openssl pkeyutl -sign -rawin -inkey release.pem -in m -out m.sig"));
  const std::string signature = ReadFile(dir_ / "m.sig");
  std::string error;
  ASSERT_TRUE(update::VerifyEd25519(key, message, signature));

  std::string flippedMessage = message;
  flippedMessage[3] ^= 1;
  EXPECT_FALSE(update::VerifyEd25519(key, flippedMessage, signature, &error));
  EXPECT_EQ(error, "signature does not match");
  EXPECT_FALSE(update::VerifyEd25519(otherKey, message, signature));
  for (std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{63}}) {
    std::string flipped = signature;
    flipped[at] ^= 0x40;
    EXPECT_FALSE(update::VerifyEd25519(key, message, flipped)) << at;
  }
  for (const std::string& wrongLength :
       {std::string(), signature.substr(0, 63), signature + '\0', signature + signature}) {
    EXPECT_FALSE(update::VerifyEd25519(key, message, wrongLength, &error));
    EXPECT_NE(error.find("bytes, not 64"), std::string::npos) << error;
  }
  // Not every 32 bytes are a point of the curve; such a key verifies nothing.
  update::Ed25519PublicKey junk{};
  junk.fill(0xFF);
  EXPECT_FALSE(update::VerifyEd25519(junk, message, signature));
}

TEST_F(VerifyTest, OnlyUnencryptedEd25519PemKeysAreSigningKeys) {
  ASSERT_TRUE(Run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.pem"));
  ASSERT_TRUE(Run("openssl genpkey -algorithm ed25519 -aes-128-cbc -pass pass:secret -out locked.pem"));
  std::string error;
  EXPECT_FALSE(update::Ed25519SigningKey::FromPem(ReadFile(dir_ / "ec.pem"), &error));
  EXPECT_NE(error.find("not an Ed25519 key"), std::string::npos) << error;
  EXPECT_FALSE(update::Ed25519SigningKey::FromPem(ReadFile(dir_ / "locked.pem"), &error));
  EXPECT_FALSE(update::Ed25519SigningKey::FromPem("", &error));
  EXPECT_FALSE(update::Ed25519SigningKey::FromPem("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"));
}

TEST_F(VerifyTest, ASignedManifestVouchesOnlyForTheListedBytes) {
  const update::Ed25519PublicKey key = OpensslKey("release");
  WriteFile(dir_ / "ver.lua", "[vers]\r\nhall_script=1.0.1\r\n");
  WriteFile(dir_ / "hall/script/script.gxp", "scripts");
  SignWithTools("hall/script/script.gxp ver.lua");
  const std::string sums = ReadFile(dir_ / "SHA256SUMS");
  const std::string sig = ReadFile(dir_ / "SHA256SUMS.sig");

  std::string error;
  const auto manifest = update::SignedManifest::Verify(key, sums, sig, &error);
  ASSERT_TRUE(manifest) << error;
  EXPECT_TRUE(manifest->CheckFile("ver.lua", dir_ / "ver.lua", &error)) << error;
  EXPECT_TRUE(manifest->CheckFile("hall/script/script.gxp", dir_ / "hall/script/script.gxp", &error)) << error;

  WriteFile(dir_ / "tampered.gxp", "scripts!");
  EXPECT_FALSE(manifest->CheckFile("hall/script/script.gxp", dir_ / "tampered.gxp", &error));
  EXPECT_NE(error.find("is not the listed"), std::string::npos) << error;
  EXPECT_FALSE(manifest->CheckFile("verser.ini", dir_ / "ver.lua", &error));
  EXPECT_EQ(error, "verser.ini is not listed in SHA256SUMS");
  EXPECT_FALSE(manifest->CheckFile("ver.lua", dir_ / "gone", &error));

  // The manifest changed by one digit, or its signature missing or cut.
  std::string tampered = sums;
  tampered[0] = tampered[0] == '0' ? '1' : '0';
  EXPECT_FALSE(update::SignedManifest::Verify(key, tampered, sig, &error));
  EXPECT_NE(error.find("SHA256SUMS.sig: signature does not match"), std::string::npos) << error;
  EXPECT_FALSE(update::SignedManifest::Verify(key, sums, "", &error));
  EXPECT_NE(error.find("0 bytes"), std::string::npos) << error;
  EXPECT_FALSE(update::SignedManifest::Verify(key, sums, sig.substr(0, 32), &error));

  // Well signed but malformed (CR-LF ends) is refused all the same.
  std::string crlf;
  for (char c : sums) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  WriteFile(dir_ / "crlf", crlf);
  ASSERT_TRUE(Run("openssl pkeyutl -sign -rawin -inkey release.pem -in crlf -out crlf.sig"));
  EXPECT_FALSE(update::SignedManifest::Verify(key, crlf, ReadFile(dir_ / "crlf.sig"), &error));
  EXPECT_NE(error.find("CR-LF"), std::string::npos) << error;
}

TEST_F(VerifyTest, TheUpdatersCheckFollowsThePublicKeySetting) {
  const update::Ed25519PublicKey key = OpensslKey("release");
  WriteFile(dir_ / "ver.lua", "[vers]\r\n");
  WriteFile(dir_ / "other.lua", "[vers]\r\nhall_script=9.9.9\r\n");
  SignWithTools("ver.lua");
  const std::string hex = update::ToHex(key);

  // No key: nothing is checked.
  const update::CReleaseCheck off("");
  EXPECT_EQ(off.GetMode(), update::CReleaseCheck::Mode::Off);
  EXPECT_TRUE(off.CheckFile("anything", dir_ / "other.lua"));

  // A key in either case: only what the accepted manifest lists.
  for (const std::string& text : {hex, Upper(hex)}) {
    update::CReleaseCheck on(text);
    ASSERT_EQ(on.GetMode(), update::CReleaseCheck::Mode::On);
    EXPECT_FALSE(on.CheckFile("ver.lua", dir_ / "ver.lua")) << "nothing before the manifest";
    ASSERT_TRUE(on.AcceptManifest(dir_ / "SHA256SUMS", dir_ / "SHA256SUMS.sig")) << on.Refusal();
    EXPECT_TRUE(on.CheckFile("ver.lua", dir_ / "ver.lua"));
    EXPECT_FALSE(on.CheckFile("ver.lua", dir_ / "other.lua"));
    EXPECT_FALSE(on.CheckFile("verser.ini", dir_ / "ver.lua"));
  }

  // A manifest that does not hold takes back what an earlier one allowed.
  update::CReleaseCheck on(hex);
  ASSERT_TRUE(on.AcceptManifest(dir_ / "SHA256SUMS", dir_ / "SHA256SUMS.sig"));
  WriteFile(dir_ / "long.sig", ReadFile(dir_ / "SHA256SUMS.sig") + "x");
  EXPECT_FALSE(on.AcceptManifest(dir_ / "SHA256SUMS", dir_ / "long.sig"));
  EXPECT_NE(on.Refusal().find("65 bytes"), std::string::npos) << on.Refusal();
  EXPECT_FALSE(on.CheckFile("ver.lua", dir_ / "ver.lua"));
  EXPECT_FALSE(on.AcceptManifest(dir_ / "SHA256SUMS", dir_ / "missing.sig"));
  WriteFile(dir_ / "huge", std::string((16u << 20) + 1, 'a'));
  EXPECT_FALSE(on.AcceptManifest(dir_ / "huge", dir_ / "SHA256SUMS.sig"));
  EXPECT_NE(on.Refusal().find("larger than 16 MiB"), std::string::npos) << on.Refusal();

  // A PublicKey that is not a key installs nothing, whatever is fetched.
  for (const std::string& text : {hex.substr(1), hex + "0", std::string("yes"), "g" + hex.substr(1)}) {
    update::CReleaseCheck refused(text);
    EXPECT_EQ(refused.GetMode(), update::CReleaseCheck::Mode::Refused) << text;
    EXPECT_NE(refused.Refusal().find("PublicKey is set but is not 64 hexadecimal digits"), std::string::npos);
    EXPECT_FALSE(refused.AcceptManifest(dir_ / "SHA256SUMS", dir_ / "SHA256SUMS.sig"));
    EXPECT_FALSE(refused.CheckFile("ver.lua", dir_ / "ver.lua"));
  }
}

}  // namespace
