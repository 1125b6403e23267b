// The service over HTTPS with a certificate made for the test.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>

#include "backend/backend_harness.h"

namespace mimicry::test {
namespace {

// Writes a self-signed certificate for 127.0.0.1 and its key; false on any OpenSSL failure.
bool MakeCertificate(const std::string& certPath, const std::string& keyPath) {
    // Either allocation can come back null. The two frees at the end accept null, so failure needs
    // no separate exit path.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key != nullptr && cert != nullptr;
    if (ok) {
        // Version 3: only those may carry the address extension (strict TLS stacks refuse a v1 with one).
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Both offsets are seconds from now: valid from a minute ago until an hour ahead, so a
        // handshake right after falls inside the window.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer equal to subject makes the certificate self-issued. The name is copied here, so
        // its entries must be added first.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        // Clients connect by address, and an address is matched against an IP entry in this
        // extension, not a DNS one.
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
        // X509_add_ext stores a copy, so the extension is still ours to free, whether or not
        // adding it worked.
        ok = san != nullptr && X509_add_ext(cert, san, -1) == 1;
        X509_EXTENSION_free(san);
        // The signature covers every field set above, so signing comes last. Success returns the
        // signature's length, hence the test for more than zero.
        ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (ok) {
        FILE* c = std::fopen(certPath.c_str(), "w");
        FILE* k = std::fopen(keyPath.c_str(), "w");
        // With no cipher given the key is written unencrypted, so it can be loaded without a
        // passphrase.
        ok = c && k && PEM_write_X509(c, cert) == 1 &&
             PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        if (c) std::fclose(c);
        if (k) std::fclose(k);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

TEST(BackendTls, LoginOverHttpsTrustsOnlyTheGivenAuthority) {
    TempFolder folder;
    const std::string cert = (folder.path() / "cert.pem").string();
    const std::string key = (folder.path() / "key.pem").string();
    ASSERT_TRUE(MakeCertificate(cert, key));

    backend::BackendService::Options options;
    options.tlsCert = cert;
    options.tlsKey = key;
    BackendHarness backend(options);
    ASSERT_TRUE(backend.Start());
    ASSERT_TRUE(backend.service().UsesTls());
    const std::string url = backend.url();
    ASSERT_TRUE(url.starts_with("https://127.0.0.1:")) << url;

    backend::BackendClientSettings trusting = ClientSettings(url);
    // A self-signed certificate is its own authority, so the server's file also serves as the
    // client's trust root.
    trusting.caCertFile = cert;
    std::string error;
    auto client = backend::CreateHttpBackendClient(trusting, &error);
    ASSERT_TRUE(client) << error;
    const auto login = Await<BackendLoginResult>(*client, [&](auto onResult, auto onError) {
        client->LoginWithDeviceId("tls-device", true, onResult, onError);
    });
    EXPECT_TRUE(login.ok) << login.error.Report();

    // The system's authorities do not know this certificate: no login.
    auto stranger = backend::CreateHttpBackendClient(ClientSettings(url), &error);
    // Creating the client succeeds even without the right authority; the refusal shows only once a
    // login is tried.
    ASSERT_TRUE(stranger);
    const auto refused = Await<BackendLoginResult>(*stranger, [&](auto onResult, auto onError) {
        stranger->LoginWithDeviceId("tls-device", true, onResult, onError);
    });
    EXPECT_FALSE(refused.ok);
    // The same device logged in above, so the missing authority is what differs. A failed
    // handshake is reported as a connection failure, not as an answer from the service.
    EXPECT_EQ(refused.error.code, "ConnectionFailed");

    // Plain HTTP to the HTTPS port gets nothing useful either.
    auto plain = backend::CreateHttpBackendClient(
        ClientSettings("http://127.0.0.1:" + std::to_string(backend.service().Port())), &error);
    const auto mixed = Await<BackendLoginResult>(*plain, [&](auto onResult, auto onError) {
        plain->LoginWithDeviceId("tls-device", true, onResult, onError);
    });
    EXPECT_FALSE(mixed.ok);
}

}  // namespace
}  // namespace mimicry::test
