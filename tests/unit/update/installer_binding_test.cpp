/*
 * Tests verify_installer_binding, which takes the installer bytes, an UpdateRecord holding the
 * running version, the advertised version and a base64 minisign signature file, and a base64
 * public key, and returns a Status. The tests accept only a signature whose trusted comment has a
 * tab-separated field file:Orvane.Terminal.Setup-VERSION.exe, where VERSION is semver, equals the
 * advertised version and is newer than the running one. Some cases fix which refusal wins: the
 * key's decoding is reported before the signature's, an unbound file name before any version
 * problem, and the advertised version before the running one. A refusal's message is compared word
 * for word.
 */
#include "update/installer_binding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/signing.h"
#include "update_test_env.h"

namespace orvane {
namespace {

using test::base64_encode;
using test::MinisignTool;
using test::SodiumSigner;

// The payload every test signs and verifies.
const std::string kInstaller = "#!/bin/sh\necho installer\n";

// Builds the record the verifier reads; the signature file is base64-encoded here because the
// record carries it in that form.
UpdateRecord record(const std::string& signature_file, const std::string& version,
                    const std::string& running = "0.8.2") {
  UpdateRecord r;
  r.current_version = running;
  r.version = version;
  r.signature = base64_encode(signature_file);
  return r;
}

// Turns a Status into "accepted" or its error message, so each expectation can compare one string.
std::string refusal(const Status& st) { return st ? "accepted" : st.error().message; }

// Takes the expected unbound-name message from the library itself, so the tests check which
// comments are refused and not how that message is worded.
std::string unbound(const std::string& comment) { return unbound_payload_error(comment); }

class InstallerBinding : public ::testing::Test {
 protected:
  // Signs kInstaller with tool_ and verifies it against the same tool's key, so only the trusted
  // comment and the versions vary.
  std::string check(const std::string& comment, const std::string& version,
                    const std::string& running = "0.8.2") {
    return refusal(verify_installer_binding(
        kInstaller, record(tool_.sign(kInstaller, comment), version, running), pubkey()));
  }
  std::string pubkey() const { return tool_.public_key_base64(); }

  MinisignTool tool_;
};

TEST_F(InstallerBinding, AcceptsTheFileNameOfTheAdvertisedNewerVersion) {
  struct Case {
    std::string comment;
    std::string version;
  };
  // Leading lowercase v's on the advertised version are dropped; padding around the file name is
  // allowed; only the first file: field counts; build metadata and pre-release parts must match
  // exactly; 0.8.3 is newer than the running 0.8.2.
  const std::vector<Case> cases = {
      {test::signed_file_comment("0.9.0"), "0.9.0"},
      {test::signed_file_comment("0.9.0"), "v0.9.0"},
      {test::signed_file_comment("0.9.0"), "vv0.9.0"},
      {"timestamp:1797400000\tfile:  Orvane.Terminal.Setup-0.9.0.exe  ", "0.9.0"},
      {"timestamp:1\tfile:\xC2\xA0Orvane.Terminal.Setup-0.9.0.exe\xE3\x80\x80", "0.9.0"},
      {"timestamp:1\tfile:Orvane.Terminal.Setup-0.9.0.exe\tchannel:stable\tfile:other.exe",
       "0.9.0"},
      {"file:Orvane.Terminal.Setup-0.9.0.exe", "0.9.0"},
      {"\t\tfile:Orvane.Terminal.Setup-0.9.0.exe", "0.9.0"},
      {"timestamp:1\tfile:Orvane.Terminal.Setup-0.8.2+1.exe", "0.8.2+1"},
      {"file:Orvane.Terminal.Setup-1.0.0-rc.1+b.7.exe", "1.0.0-rc.1+b.7"},
      {"file:Orvane.Terminal.Setup-0.8.3.exe", "0.8.3"},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.comment, c.version), "accepted") << c.comment;
}

TEST_F(InstallerBinding, RefusesNamesThatBindNoVersion) {
  // Refused in order: a space used instead of a tab, "File", a space before the colon, a space
  // before the field, a lower-case name, ".EXE", a v inside the name, an empty version, no suffix,
  // no dash, a space in the version, two-part 0.9, a doubled .exe, an empty name, a first file:
  // field without a version, and no file field.
  const std::vector<std::string> comments = {
      "timestamp:1797400000 file:Orvane.Terminal.Setup-0.9.0.exe",
      "timestamp:1\tFile:Orvane.Terminal.Setup-0.9.0.exe",
      "timestamp:1\tfile :Orvane.Terminal.Setup-0.9.0.exe",
      "timestamp:1\t file:Orvane.Terminal.Setup-0.9.0.exe",
      "timestamp:1\tfile:orvane.terminal.setup-0.9.0.exe",
      "timestamp:1\tfile:Orvane.Terminal.Setup-0.9.0.EXE",
      "timestamp:1\tfile:Orvane.Terminal.Setup-v0.9.0.exe",
      "timestamp:1\tfile:Orvane.Terminal.Setup-.exe",
      "timestamp:1\tfile:Orvane.Terminal.Setup-",
      "timestamp:1\tfile:Orvane.Terminal.Setup.exe",
      "timestamp:1\tfile:Orvane.Terminal.Setup-0.9.0 .exe",
      "timestamp:1\tfile:Orvane.Terminal.Setup-0.9.exe",
      "timestamp:1\tfile:Orvane.Terminal.Setup-0.9.0.exe.exe",
      "timestamp:1\tfile:",
      "timestamp:1\tfile:Setup.exe\tfile:Orvane.Terminal.Setup-0.9.0.exe",
      "timestamp:1",
  };
  for (const auto& comment : comments) {
    EXPECT_EQ(check(comment, "0.9.0"), unbound(comment)) << comment;
  }
  // The message quotes the trusted comment unchanged, tab included.
  EXPECT_EQ(unbound("a\tb"),
            "signed file name carries no version (trusted comment a\tb); refusing an unbound "
            "payload");
}

TEST_F(InstallerBinding, RefusesAnEmptyTrustedComment) {
  SodiumSigner signer;
  // Signed with SodiumSigner instead of tool_ so that the trusted comment can be empty.
  const Status st = verify_installer_binding(
      kInstaller, record(signer.sign(kInstaller, ""), "0.9.0"), signer.public_key_base64());
  EXPECT_EQ(refusal(st), unbound(""));
}

TEST_F(InstallerBinding, RefusesVersionsThatDisagree) {
  struct Case {
    std::string signed_version;
    std::string advertised;
    std::string running;
    std::string message;
  };
  // The signed version must equal the advertised one after the v's are trimmed, build metadata
  // included (0.9.0+7 differs from 0.9.0); it must also be strictly newer than the running
  // version, so 0.8.2-rc.1 is older than 0.8.2, equal versions are refused, and a running "v1.0.0"
  // is read as 1.0.0.
  const std::vector<Case> cases = {
      {"0.9.1", "0.9.0", "0.8.2",
       "manifest advertises 0.9.0 but the signature vouches for 0.9.1; refusing"},
      {"0.9.1", "v0.9.0", "0.8.2",
       "manifest advertises 0.9.0 but the signature vouches for 0.9.1; refusing"},
      {"0.9.0+7", "0.9.0", "0.8.2",
       "manifest advertises 0.9.0 but the signature vouches for 0.9.0+7; refusing"},
      {"0.9.0-rc.1", "0.9.0", "0.8.2",
       "manifest advertises 0.9.0 but the signature vouches for 0.9.0-rc.1; refusing"},
      {"0.8.2", "0.8.2", "0.8.2",
       "signed version 0.8.2 is not newer than the running 0.8.2; refusing"},
      {"0.8.2-rc.1", "0.8.2-rc.1", "0.8.2",
       "signed version 0.8.2-rc.1 is not newer than the running 0.8.2; refusing"},
      {"0.8.1", "v0.8.1", "0.8.2",
       "signed version 0.8.1 is not newer than the running 0.8.2; refusing"},
      {"0.8.2+1", "0.8.2+1", "0.8.2+1",
       "signed version 0.8.2+1 is not newer than the running 0.8.2+1; refusing"},
      {"0.9.0", "0.9.0", "v1.0.0",
       "signed version 0.9.0 is not newer than the running 1.0.0; refusing"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check(test::signed_file_comment(c.signed_version), c.advertised, c.running),
              c.message)
        << c.signed_version << " / " << c.advertised << " / " << c.running;
  }
}

TEST_F(InstallerBinding, RefusesVersionTextsThatAreNoSemanticVersions) {
  const std::string comment = test::signed_file_comment("0.9.0");
  // Upper-case V is not trimmed, so "V0.9.0" fails to parse; the parser's reason follows the
  // colon, which the size check below requires.
  const std::string advertised = check(comment, "V0.9.0");
  EXPECT_TRUE(advertised.starts_with("advertised version V0.9.0 is not semver: ")) << advertised;
  EXPECT_GT(advertised.size(), std::string("advertised version V0.9.0 is not semver: ").size());
  // "vvv" trims to an empty text, which is not semver either.
  const std::string empty = check(comment, "vvv");
  EXPECT_TRUE(empty.starts_with("advertised version vvv is not semver: ")) << empty;
  const std::string running = check(comment, "0.9.0", "0.8");
  EXPECT_TRUE(running.starts_with("current version 0.8 is not semver: ")) << running;
  // The advertised version is judged before the running one.
  EXPECT_TRUE(check(comment, "x", "y").starts_with("advertised version x"))
      << check(comment, "x", "y");
  // An unbound name is refused before any version is looked at.
  EXPECT_EQ(check("file:x", "V0.9.0", "bad"), unbound("file:x"));
}

TEST_F(InstallerBinding, RefusesWhatTheSignatureDoesNotVouchFor) {
  const std::string comment = test::signed_file_comment("0.9.0");
  const std::string failed = "signature verification failed: ";

  // A signature made in the legacy mode is refused by algorithm even though key and comment are
  // correct.
  EXPECT_EQ(
      refusal(verify_installer_binding(
          kInstaller, record(tool_.sign(kInstaller, comment, /*legacy=*/true), "0.9.0"), pubkey())),
      failed + "Unexpected signature algorithm");

  MinisignTool other;
  EXPECT_EQ(refusal(verify_installer_binding(
                kInstaller, record(other.sign(kInstaller, comment), "0.9.0"), pubkey())),
            failed + "The signature was created with a different key than the one provided");

  const std::string signature = tool_.sign(kInstaller, comment);
  std::string flipped = kInstaller;
  // Index 5 of "#!/bin/sh" is 'n'; XOR 0x20 turns it into 'N', a one-byte change to the payload.
  flipped[5] ^= 0x20;
  EXPECT_EQ(refusal(verify_installer_binding(flipped, record(signature, "0.9.0"), pubkey())),
            failed + "The signature verification failed");

  std::string edited = signature;
  // Rewrites the version in the signature file's trusted comment to 9.9.9; the comment is covered
  // by the signature, so verification fails although the name would bind a newer version.
  edited.replace(edited.find("0.9.0.exe"), 5, "9.9.9");
  EXPECT_EQ(refusal(verify_installer_binding(kInstaller, record(edited, "9.9.9"), pubkey())),
            failed + "The signature verification failed");
}

TEST_F(InstallerBinding, DecodesKeyAndSignatureTextsStrictly) {
  const std::string signature_file = tool_.sign(kInstaller, test::signed_file_comment("0.9.0"));
  const std::string good_key = pubkey();
  const UpdateRecord good = record(signature_file, "0.9.0");
  auto verify = [&](const UpdateRecord& r, const std::string& key) {
    return refusal(verify_installer_binding(kInstaller, r, key));
  };

  // Whitespace around the key text and around the signature text is trimmed before decoding.
  EXPECT_EQ(verify(good, "  \n" + good_key + "\r\n\t "), "accepted");
  UpdateRecord padded = good;
  padded.signature = "\n " + good.signature + " \n";
  EXPECT_EQ(verify(padded, good_key), "accepted");

  std::string broken_key = good_key;
  // A newline inside the text is not trimmed and is reported by byte value and offset: symbol 10
  // at offset 76.
  broken_key.insert(76, "\n");
  EXPECT_EQ(verify(good, broken_key), "public key is not base64: Invalid symbol 10, offset 76.");
  // Unpadded base64 is refused.
  EXPECT_EQ(verify(good, "YWJjZA"), "public key is not base64: Invalid padding");
  EXPECT_EQ(verify(good, base64_encode("\xff\xfe not text")), "public key is not utf-8");
  // Text that decodes cleanly but is not a minisign key fails at the parsing stage.
  EXPECT_EQ(verify(good, base64_encode("just one line\n")),
            "bad public key: Invalid encoding in minisign data");

  UpdateRecord bad = good;
  // "!" inserted at offset 10 is reported as symbol 33 at that offset.
  bad.signature = good.signature.substr(0, 10) + "!" + good.signature.substr(10);
  EXPECT_EQ(verify(bad, good_key), "signature is not base64: Invalid symbol 33, offset 10.");
  bad.signature = base64_encode("\xc3\x28");
  EXPECT_EQ(verify(bad, good_key), "signature is not utf-8");
  // Both base64 lines are too short to hold minisign data.
  bad.signature = base64_encode("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n");
  EXPECT_EQ(verify(bad, good_key), "bad signature: Invalid encoding in minisign data");
  {
    // Algorithm bytes outside the format.
    SodiumSigner signer;
    bad.signature = base64_encode(signer.sign(kInstaller, "file:x", "EX"));
    EXPECT_EQ(verify(bad, good_key),
              "bad signature: This signature algorithm is not supported by this implementation");
  }
  // An empty signature passes base64 and utf-8 decoding and then fails minisign parsing.
  bad.signature = "";
  EXPECT_EQ(verify(bad, good_key), "bad signature: Invalid encoding in minisign data");

  // With both broken, the key is named.
  bad.signature = "%%%";
  EXPECT_EQ(verify(bad, "%%%"), "public key is not base64: Invalid symbol 37, offset 0.");
  // A key of only spaces trims to empty, decodes, and then fails minisign parsing.
  EXPECT_EQ(verify(bad, "   "), "bad public key: Invalid encoding in minisign data");
}

TEST(TrimVersionPrefix, SkipsEveryLeadingLowerCaseV) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"v0.9.0", "0.9.0"}, {"vvv1", "1"},  {"V0.9.0", "V0.9.0"}, {"0.9.0v", "0.9.0v"}, {"", ""},
      {"vv", ""},          {"1v2", "1v2"}, {" v1", " v1"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_version_prefix(in), out) << in;
}

}  // namespace
}  // namespace orvane
