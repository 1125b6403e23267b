/*
 * Signs claims with freshly made keys, alters the resulting text and checks which verdict
 * verification gives, then does the same for the key files on disk. The current time is passed in
 * as a plain number, so expiry is tested to the second without a clock. Spliced tokens are cut at
 * the last dot, which parts the signed claims from the signature. The key-file tests each work in
 * a temporary folder that is removed when the test ends.
 */
#include "backend/token.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace mimicry::backend {
namespace {

// Only picks a random path and does not create the folder: the code under test has to do that. The
// destructor removes whatever is there.
class TempDir {
  public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("mimicry-token-" + std::to_string(rd()));
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string str() const { return path_.string(); }
    std::filesystem::path path() const { return path_; }

  private:
    std::filesystem::path path_;
};

TEST(Token, RoundTripCarriesClaims) {
    const SigningKey key = GenerateSigningKey();
    const net::SessionKey session = net::MakeSessionKey();
    const std::string token = SignToken(key, {"p-0123abcd", 2000, session.publicKey});
    // These are the letters of URL-safe base64 plus the separating dot; there is no '=' padding.
    EXPECT_EQ(token.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_."),
              std::string::npos);
    // The longest player id allowed must still give a token within the length limit, so raising
    // one constant may mean raising the other.
    EXPECT_LE(SignToken(key, {std::string(kMaxTokenPlayerId, 'p'), 2000, session.publicKey}).size(), kMaxTokenLength);
    TokenClaims claims;
    // 1999 is the last valid second for an expiry of 2000.
    ASSERT_EQ(VerifyToken(key.publicKey, token, 1999, &claims), TokenCheck::Valid);
    EXPECT_EQ(claims.playerId, "p-0123abcd");
    EXPECT_EQ(claims.expiresAtUnix, 2000);
    EXPECT_EQ(claims.sessionKey, session.publicKey);

    // The room service's check hands on the key the connection must prove.
    net::SessionPublicKey bound{};
    EXPECT_EQ(CheckMultiplayerLogin(key.publicKey, "p-0123abcd", token, 1999, &bound), "");
    EXPECT_EQ(bound, session.publicKey);
}

// The session key is part of what the back-end signs: a token cannot be moved onto another key.
TEST(Token, TheSessionKeyCannotBeSwapped) {
    const SigningKey key = GenerateSigningKey();
    const std::string alice = SignToken(key, {"alice", 2000, net::MakeSessionKey().publicKey});
    const std::string thief = SignToken(key, {"alice", 2000, net::MakeSessionKey().publicKey});
    // Player and expiry are the same in both tokens, so the session key is the only claim that
    // differs. The first part keeps the thief's prefix and claims, the second adds the dot and
    // alice's signature.
    const std::string spliced = thief.substr(0, thief.rfind('.')) + alice.substr(alice.rfind('.'));
    EXPECT_EQ(VerifyToken(key.publicKey, spliced, 1000, nullptr), TokenCheck::BadSignature);
}

TEST(Token, RefusesExpiredForgedAndForeign) {
    const SigningKey key = GenerateSigningKey();
    const SigningKey other = GenerateSigningKey();
    const std::string token = SignToken(key, {"alice", 2000});
    // Marker values: a refused token must leave the caller's claims as they were, which the last
    // line checks after all the refusals.
    TokenClaims claims{"untouched", 7};

    // The expiry second itself is already too late: 2000 is refused where 1999 would pass.
    EXPECT_EQ(VerifyToken(key.publicKey, token, 2000, &claims), TokenCheck::Expired);
    EXPECT_EQ(VerifyToken(other.publicKey, token, 1000, &claims), TokenCheck::BadSignature);
    EXPECT_EQ(VerifyToken(key.publicKey, SignToken(other, {"alice", 2000}), 1000, &claims),
              TokenCheck::BadSignature);

    // Claims of another player glued to alice's signature.
    const std::string bob = SignToken(key, {"bob", 2000});
    const std::string spliced = bob.substr(0, bob.rfind('.')) + token.substr(token.rfind('.'));
    EXPECT_EQ(VerifyToken(key.publicKey, spliced, 1000, &claims), TokenCheck::BadSignature);

    // One flipped character anywhere after the prefix.
    for (std::size_t i = 4; i < token.size(); ++i) {
        if (token[i] == '.') continue;
        std::string bad = token;
        // The replacement always differs from the original and stays within the token alphabet, so
        // a refusal cannot be put down to an illegal character. The exact verdict is left open,
        // since a change may break the form or only the signature.
        bad[i] = bad[i] == 'A' ? 'B' : 'A';
        const TokenCheck check = VerifyToken(key.publicKey, bad, 1000, &claims);
        EXPECT_NE(check, TokenCheck::Valid) << "position " << i;
    }
    EXPECT_EQ(claims.playerId, "untouched");
}

TEST(Token, MalformedTable) {
    const SigningKey key = GenerateSigningKey();
    const std::string good = SignToken(key, {"alice", 2000});
    // Covers missing parts, an unknown or absent prefix, an extra dot, padding, a shortened
    // signature and oversized claims. The explicit length 7 (four for the prefix, two NULs, one
    // dot) keeps the NULs, where a plain C string would end at the first.
    const std::string cases[] = {
        "",
        "mt2.",
        "mt2..",
        "mt3." + good.substr(4),
        good.substr(4),
        good + ".",
        good + "=",
        good.substr(0, good.size() - 2),
        "mt2." + std::string(600, 'A') + "." + std::string(86, 'A'),
        "mt2.AQ.AAAA",
        std::string("mt2.\0\0.", 7),
        // Claims of the first form (version 1, no session key) under the new prefix.
        "mt2.AQAAAAAAAAfQYWxpY2U." + std::string(86, 'A'),
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(VerifyToken(key.publicKey, text, 1000, nullptr), TokenCheck::Malformed) << text;
    }
}

// Tokens of the first form, bound to no session key, whatever follows the prefix: refused as
// outdated, so the game's message says to log in again.
TEST(Token, FirstFormTokensAreOutdated) {
    const SigningKey key = GenerateSigningKey();
    const std::string good = SignToken(key, {"alice", 2000});
    // The third case has a well-formed newer body and the first has none, yet both count as
    // outdated, so the prefix alone must decide before the rest is parsed.
    const std::string cases[] = {
        "mt1.",
        "mt1..",
        "mt1." + good.substr(4),
        "mt1.AQAAAAAAAAfQYWxpY2U." + std::string(86, 'A'),
        std::string("mt1.\0\0.", 7),
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(VerifyToken(key.publicKey, text, 1000, nullptr), TokenCheck::Outdated) << text;
        net::SessionPublicKey bound{};
        // The text is compared exactly, so rewording the message breaks this test.
        EXPECT_EQ(CheckMultiplayerLogin(key.publicKey, "alice", text, 1000, &bound), "outdated token (log in again)");
    }
}

TEST(Token, KeyFileCreatedOwnerOnlyAndReloaded) {
    TempDir dir;
    SigningKey first;
    std::string error;
    // Neither the temporary folder nor "data" inside it exists yet, so this call must create both
    // as well as the keys.
    ASSERT_TRUE(LoadOrCreateSigningKey((dir.path() / "data").string(), &first, &error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "data" / "token_signing.key").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    SigningKey second;
    // The second call finds the file and must load it. A newly generated pair would fail the
    // comparisons below and would invalidate tokens already issued.
    ASSERT_TRUE(LoadOrCreateSigningKey((dir.path() / "data").string(), &second, &error)) << error;
    EXPECT_EQ(first.publicKey, second.publicKey);
    EXPECT_EQ(first.secret, second.secret);

    std::array<unsigned char, 32> pub{};
    ASSERT_TRUE(LoadPublicKey((dir.path() / "data" / "token_signing.pub").string(), &pub, &error)) << error;
    EXPECT_EQ(pub, first.publicKey);
    // Signs with the reloaded secret and verifies with the public key read from its own file,
    // which shows that the two files belong together.
    EXPECT_EQ(VerifyToken(pub, SignToken(second, {"x", 10}), 5, nullptr), TokenCheck::Valid);
}

TEST(Token, KeyFileRefusedWhenOpenOrDamaged) {
    TempDir dir;
    SigningKey key;
    std::string error;
    ASSERT_TRUE(LoadOrCreateSigningKey(dir.str(), &key, &error)) << error;
    const auto secretPath = dir.path() / "token_signing.key";

    ::chmod(secretPath.c_str(), 0644);
    // A secret readable by group or others is refused with an error, not silently replaced by a
    // new one.
    EXPECT_FALSE(LoadOrCreateSigningKey(dir.str(), &key, &error));
    EXPECT_NE(error.find("owner-only"), std::string::npos) << error;

    ::chmod(secretPath.c_str(), 0600);
    // The permissions were put back just before, so the cut to 10 bytes is the only reason left to
    // refuse the file.
    std::filesystem::resize_file(secretPath, 10);
    EXPECT_FALSE(LoadOrCreateSigningKey(dir.str(), &key, &error));

    std::array<unsigned char, 32> pub{};
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // next line reads it.
    std::ofstream(dir.path() / "bad.pub") << "not a key\n";
    EXPECT_FALSE(LoadPublicKey((dir.path() / "bad.pub").string(), &pub, &error));
    EXPECT_FALSE(LoadPublicKey((dir.path() / "missing.pub").string(), &pub, &error));
}

}  // namespace
}  // namespace mimicry::backend
