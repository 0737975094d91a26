#include "base/minisign.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base64.h"
#include "support/signing.h"

namespace orvane {
namespace {

using test::MinisignTool;
using test::SodiumSigner;

const std::string kTimestamped = "timestamp:1700000000\tfile:Orvane.Terminal.Setup-0.9.0.exe";

MinisignPublicKey key_of(const std::string& file) {
  auto key = decode_minisign_public_key(file);
  EXPECT_TRUE(key.has_value()) << (key ? "" : key.error().message);
  return key ? *key : MinisignPublicKey{};
}

MinisignSignature signature_of(const std::string& file) {
  auto sig = decode_minisign_signature(file);
  EXPECT_TRUE(sig.has_value()) << (sig ? "" : sig.error().message);
  return sig ? *sig : MinisignSignature{};
}

std::string verify(const MinisignPublicKey& key, const std::string& sig_file,
                   const std::string& data, LegacySignatures legacy = LegacySignatures::Refuse) {
  auto sig = decode_minisign_signature(sig_file);
  if (!sig) return "decode: " + sig.error().message;
  auto st = minisign_verify(key, *sig, data, legacy);
  return st ? "ok" : st.error().message;
}

std::string replace_line(const std::string& text, int index, const std::string& line) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

std::string line_of(const std::string& text, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

TEST(MinisignKey, DecodesTheToolsPublicKeyFile) {
  MinisignTool tool;
  const std::string file = tool.public_key_file();
  const MinisignPublicKey key = key_of(file);
  EXPECT_EQ(key.algorithm[0], 'E');
  EXPECT_EQ(key.algorithm[1], 'd');
  // The untrusted comment names the key id, a little-endian number, in hexadecimal digits.
  uint64_t id = 0;
  for (int i = 7; i >= 0; --i) id = id << 8 | key.key_id[i];
  const std::string comment = line_of(file, 0);
  EXPECT_EQ(std::stoull(comment.substr(comment.rfind(' ') + 1), nullptr, 16), id) << comment;
}

TEST(MinisignVerify, AcceptsTheToolsSignatures) {
  MinisignTool tool;
  const MinisignPublicKey key = key_of(tool.public_key_file());
  const std::string data = "installer bytes\n";
  EXPECT_EQ(verify(key, tool.sign(data), data), "ok");
  EXPECT_EQ(verify(key, tool.sign(data, kTimestamped), data), "ok");
  EXPECT_EQ(verify(key, tool.sign(""), ""), "ok");
  const std::string big(3 * 1024 * 1024 + 17, 'x');
  EXPECT_EQ(verify(key, tool.sign(big), big), "ok");
}

TEST(MinisignVerify, ReadsTheTrustedCommentAndAlgorithm) {
  MinisignTool tool;
  const MinisignSignature sig = signature_of(tool.sign("data", kTimestamped));
  EXPECT_EQ(sig.trusted_comment, kTimestamped);
  EXPECT_TRUE(sig.prehashed());
  EXPECT_FALSE(signature_of(tool.sign("data", kTimestamped, true)).prehashed());
}

TEST(MinisignVerify, LegacySignaturesOnlyWhenAccepted) {
  MinisignTool tool;
  const MinisignPublicKey key = key_of(tool.public_key_file());
  const std::string sig = tool.sign("data", "t", /*legacy=*/true);
  EXPECT_EQ(verify(key, sig, "data"), "Unexpected signature algorithm");
  EXPECT_EQ(verify(key, sig, "data", LegacySignatures::Accept), "ok");
  EXPECT_EQ(verify(key, sig, "dat4", LegacySignatures::Accept),
            "The signature verification failed");
}

TEST(MinisignVerify, RefusesAnotherKeyBeforeAnythingElse) {
  MinisignTool tool;
  MinisignTool other;
  const MinisignPublicKey other_key = key_of(other.public_key_file());
  const std::string different =
      "The signature was created with a different key than the one provided";
  EXPECT_EQ(verify(other_key, tool.sign("data"), "data"), different);
  EXPECT_EQ(verify(other_key, tool.sign("data", "", true), "data"), different);
  EXPECT_EQ(verify(other_key, tool.sign("data"), "changed"), different);
}

TEST(MinisignVerify, SameKeyIdButOtherKeyFails) {
  MinisignTool tool;
  MinisignTool other;
  MinisignPublicKey forged = key_of(other.public_key_file());
  forged.key_id = key_of(tool.public_key_file()).key_id;
  EXPECT_EQ(verify(forged, tool.sign("data"), "data"), "The signature verification failed");
}

TEST(MinisignVerify, RefusesChangedDataAndChangedTrustedComment) {
  MinisignTool tool;
  const MinisignPublicKey key = key_of(tool.public_key_file());
  std::string data = "installer bytes";
  const std::string sig = tool.sign(data, kTimestamped);
  std::string flipped = data;
  flipped[3] ^= 0x01;
  EXPECT_EQ(verify(key, sig, flipped), "The signature verification failed");
  EXPECT_EQ(verify(key, sig, data + "x"), "The signature verification failed");
  const std::string edited = replace_line(
      sig, 2, "trusted comment: timestamp:1700000000\tfile:Orvane.Terminal.Setup-9.9.9.exe");
  EXPECT_EQ(verify(key, edited, data), "The signature verification failed");
  std::string sig_bytes = *base64_decode(line_of(sig, 1));
  sig_bytes[20] ^= 0x40;
  EXPECT_EQ(verify(key, replace_line(sig, 1, test::base64_encode(sig_bytes)), data),
            "The signature verification failed");
}

TEST(MinisignVerify, EmptyTrustedCommentSignedWithLibsodium) {
  SodiumSigner signer;
  const MinisignPublicKey key = key_of(signer.public_key_file());
  const std::string sig = signer.sign("data", "");
  EXPECT_EQ(line_of(sig, 2), "trusted comment: ");
  EXPECT_EQ(signature_of(sig).trusted_comment, "");
  EXPECT_EQ(verify(key, sig, "data"), "ok");
  EXPECT_EQ(verify(key, replace_line(sig, 2, "trusted comment: x"), "data"),
            "The signature verification failed");
}

TEST(MinisignDecode, AcceptsCarriageReturnLineEndsAndNoFinalLineFeed) {
  MinisignTool tool;
  const std::string data = "data";
  std::string sig = tool.sign(data, "comment");
  std::string key = tool.public_key_file();
  auto crlf = [](std::string s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  EXPECT_EQ(verify(key_of(crlf(key)), crlf(sig), data), "ok");
  key.pop_back();
  sig.pop_back();
  EXPECT_EQ(verify(key_of(key), sig, data), "ok");
  EXPECT_EQ(signature_of(crlf(sig)).trusted_comment, "comment");
}

TEST(MinisignDecode, AcceptsAPublicKeyTaggedPrehashed) {
  MinisignTool tool;
  const std::string file = tool.public_key_file();
  std::string record = *base64_decode(line_of(file, 1));
  record[1] = 'D';
  const std::string tagged = replace_line(file, 1, test::base64_encode(record));
  EXPECT_EQ(verify(key_of(tagged), tool.sign("data"), "data"), "ok");
}

TEST(MinisignDecode, RefusesMalformedPublicKeys) {
  MinisignTool tool;
  const std::string file = tool.public_key_file();
  const std::string record = *base64_decode(line_of(file, 1));
  const std::string encoding = "Invalid encoding in minisign data";
  const std::string algorithm = "This signature algorithm is not supported by this implementation";
  auto with_record = [&](std::string r) {
    return replace_line(file, 1, test::base64_encode(r));
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", encoding},
      {line_of(file, 0) + "\n", encoding},
      {line_of(file, 1) + "\n", encoding},
      {with_record(record.substr(0, 41)), encoding},
      {with_record(record + "x"), encoding},
      {replace_line(file, 1, line_of(file, 1) + "="), encoding},
      {replace_line(file, 1, " " + line_of(file, 1)), encoding},
      {with_record("Xd" + record.substr(2)), algorithm},
      {with_record("EE" + record.substr(2)), algorithm},
      {with_record("ed" + record.substr(2)), algorithm},
  };
  for (const auto& [text, message] : cases) {
    auto key = decode_minisign_public_key(text);
    ASSERT_FALSE(key.has_value()) << text;
    EXPECT_EQ(key.error().message, message) << text;
  }
}

TEST(MinisignDecode, RefusesMalformedSignatures) {
  MinisignTool tool;
  const std::string sig = tool.sign("data", "comment");
  const std::string record = *base64_decode(line_of(sig, 1));
  const std::string global = *base64_decode(line_of(sig, 3));
  const std::string encoding = "Invalid encoding in minisign data";
  const std::string algorithm = "This signature algorithm is not supported by this implementation";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", encoding},
      {line_of(sig, 0) + "\n" + line_of(sig, 1) + "\n" + line_of(sig, 2) + "\n", encoding},
      {replace_line(sig, 1, test::base64_encode(record.substr(0, 73))), encoding},
      {replace_line(sig, 1, "not base64!"), encoding},
      {replace_line(sig, 2, "trusted comment:comment"), encoding},
      {replace_line(sig, 2, "Trusted comment: comment"), encoding},
      {replace_line(sig, 2, "untrusted comment: comment"), encoding},
      {replace_line(sig, 3, test::base64_encode(global.substr(1))), encoding},
      {replace_line(sig, 3, ""), encoding},
      {replace_line(sig, 1, test::base64_encode("Ex" + record.substr(2))), algorithm},
      {replace_line(sig, 1, test::base64_encode("DD" + record.substr(2))), algorithm},
  };
  for (const auto& [text, message] : cases) {
    auto decoded = decode_minisign_signature(text);
    ASSERT_FALSE(decoded.has_value()) << text;
    EXPECT_EQ(decoded.error().message, message) << text;
  }
}

}  // namespace
}  // namespace orvane
