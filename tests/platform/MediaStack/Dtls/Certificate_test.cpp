#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "MediaStack/Dtls/Certificate.h"

using media::Certificate;

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return { text.begin(), text.end() }; }

// A host's RSA key and self-signed certificate, in DER and PEM, as a certificate provider
// would hand them over.
struct HostMaterial {
    std::vector<uint8_t> keyDer; // PKCS #1 RSAPrivateKey
    std::vector<uint8_t> certificateDer;
    std::string keyPem;
    std::string certificatePem;
};

HostMaterial makeHostMaterial()
{
    HostMaterial material;
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* x509 = X509_new();
    X509_set_version(x509, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 7);
    X509_gmtime_adj(X509_getm_notBefore(x509), 0);
    X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("host"), -1, -1, 0);
    X509_set_issuer_name(x509, name);
    X509_set_pubkey(x509, key);
    X509_sign(x509, key, EVP_sha256());

    unsigned char* out = nullptr;
    int length = i2d_PrivateKey(key, &out); // RSA keys come out as PKCS #1
    material.keyDer.assign(out, out + length);
    OPENSSL_free(out);
    out = nullptr;
    length = i2d_X509(x509, &out);
    material.certificateDer.assign(out, out + length);
    OPENSSL_free(out);

    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    material.keyPem.assign(data, static_cast<size_t>(size));
    BIO_free(bio);
    bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, x509);
    size = BIO_get_mem_data(bio, &data);
    material.certificatePem.assign(data, static_cast<size_t>(size));
    BIO_free(bio);

    X509_free(x509);
    EVP_PKEY_free(key);
    return material;
}

} // namespace

TEST(CertificateTest, FingerprintTextIsUpperCaseHexPairsJoinedByColons)
{
    struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
    };
    const Case cases[] = {
        { {}, "" },
        { { 0x00, 0xab, 0x09 }, "00:AB:09" },
        { { 0xff }, "FF" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Certificate::fingerprintText(c.bytes), c.text);
        if (!c.bytes.empty()) {
            EXPECT_EQ(Certificate::parseFingerprint(c.text), c.bytes);
        }
    }
    // The hash of no bytes, a fixed vector of SHA-256.
    EXPECT_EQ(Certificate::fingerprintText(Certificate::sha256({})),
              "E3:B0:C4:42:98:FC:1C:14:9A:FB:F4:C8:99:6F:B9:24:27:AE:41:E4:64:9B:93:4C:A4:95:99:1B:78:52:B8:55");
}

TEST(CertificateTest, FingerprintParsingRefusesWhatIsNotOne)
{
    const char* cases[] = { "", "A", "ABC", "AB:", ":AB", "AB-CD", "AB:CG", "AB::CD", "ABCD" };
    for (const char* text : cases)
        EXPECT_TRUE(Certificate::parseFingerprint(text).empty()) << text;
    EXPECT_EQ(Certificate::parseFingerprint("ab:Cd"), (std::vector<uint8_t> { 0xab, 0xcd })) << "either case";
}

TEST(CertificateTest, GeneratedCertificateIsFreshAndFingerprintedFromItsDer)
{
    auto first = Certificate::generate();
    auto second = Certificate::generate();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->fingerprint().size(), 95u);
    EXPECT_EQ(first->fingerprint(), Certificate::fingerprintText(Certificate::sha256(first->der())));
    EXPECT_NE(first->fingerprint(), second->fingerprint());

    const unsigned char* cursor = first->der().data();
    X509* parsed = d2i_X509(nullptr, &cursor, static_cast<long>(first->der().size()));
    ASSERT_NE(parsed, nullptr);
    EVP_PKEY* key = X509_get0_pubkey(parsed);
    EXPECT_EQ(EVP_PKEY_get_base_id(key), EVP_PKEY_EC);
    EXPECT_EQ(EVP_PKEY_get_bits(key), 256);
    EXPECT_EQ(X509_verify(parsed, key), 1) << "self-signed";
    X509_free(parsed);
}

TEST(CertificateTest, HostMaterialIsReadInDerOrPemAndMustMatch)
{
    const auto host = makeHostMaterial();
    const auto other = makeHostMaterial();
    struct Case {
        std::vector<uint8_t> key;
        std::vector<uint8_t> certificate;
        bool accepted;
        const char* why;
    };
    const Case cases[] = {
        { host.keyDer, host.certificateDer, true, "DER, as the provider hands them over" },
        { bytesOf(host.keyPem), bytesOf(host.certificatePem), true, "PEM" },
        { bytesOf(host.keyPem), host.certificateDer, true, "mixed" },
        { other.keyDer, host.certificateDer, false, "a key of another certificate" },
        { {}, host.certificateDer, false, "no key" },
        { host.keyDer, {}, false, "no certificate" },
        { std::vector<uint8_t>(host.keyDer.begin(), host.keyDer.begin() + 40), host.certificateDer, false, "key cut short" },
        { host.keyDer, std::vector<uint8_t>(host.certificateDer.begin(), host.certificateDer.end() - 1), false, "certificate cut short" },
        { bytesOf("-----BEGIN PRIVATE KEY-----\ngarbage\n-----END PRIVATE KEY-----\n"), host.certificateDer, false, "PEM of nothing" },
    };
    for (const auto& c : cases) {
        auto certificate = Certificate::fromKeyAndCertificate(c.key, c.certificate);
        EXPECT_EQ(certificate != nullptr, c.accepted) << c.why;
        if (certificate) {
            EXPECT_EQ(certificate->der(), host.certificateDer) << c.why;
            EXPECT_EQ(certificate->fingerprint(), Certificate::fingerprintText(Certificate::sha256(host.certificateDer)));
        }
    }
}
