/*
 * Wraps OpenSSL's EVP interface for Ed25519 offer signing. Each OpenSSL object is held in a
 * unique_ptr whose deleter calls its free function, so every early return releases what was made.
 * Private keys travel as PEM and pass through ReadPrivate, which keeps only Ed25519 keys. Public
 * keys and signatures travel as base64 of their raw bytes and are decoded by Base64Exactly before
 * use. OfferSignedText fixes the bytes that SignOffer signs and VerifyOffer checks.
 */
#include "offersignature.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// Ed25519's fixed sizes: 32-byte public keys and 64-byte signatures.
constexpr size_t KeyBytes = 32, SignatureBytes = 64;

struct TFreeKey {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct TFreeContext {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct TFreeBio {
    void operator()(BIO* b) const { BIO_free(b); }
};
using TKey = std::unique_ptr<EVP_PKEY, TFreeKey>;
using TContext = std::unique_ptr<EVP_MD_CTX, TFreeContext>;
using TBio = std::unique_ptr<BIO, TFreeBio>;

TKey ReadPrivate(const QByteArray& pem) {
    TBio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return nullptr;
    TKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    // Any other key type a PEM can hold is turned away, so the raw-key calls below see only
    // Ed25519 keys.
    if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

std::optional<QString> RawPublic(EVP_PKEY* key) {
    unsigned char raw[KeyBytes];
    size_t size = sizeof raw;
    // size is in and out: it starts as the buffer size and must come back as exactly 32.
    if (EVP_PKEY_get_raw_public_key(key, raw, &size) != 1 || size != KeyBytes)
        return std::nullopt;
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(raw), int(size)).toBase64());
}

std::optional<QByteArray> Base64Exactly(const QString& text, qsizetype bytes) {
    // With AbortOnBase64DecodingErrors, a character outside base64 fails the decoding instead of
    // being skipped. Surrounding whitespace is trimmed first.
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // The length check keeps short or long input from reaching OpenSSL: 44 base64 characters give
    // 32 bytes, and 88 give 64.
    if (!decoded || decoded.decoded.size() != bytes)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

std::optional<TSigningKeyPair> NewSigningKeyPair() {
    TKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key)
        return std::nullopt;
    TBio bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    char* data = nullptr;
    // data points into the memory BIO and lives only as long as bio does. The QByteArray built on
    // return copies it before bio is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    const std::optional<QString> pub = RawPublic(key.get());
    if (!pub || size <= 0)
        return std::nullopt;
    return TSigningKeyPair{QByteArray(data, int(size)), *pub};
}

std::optional<QString> PublicKeyOf(const QByteArray& privatePem) {
    const TKey key = ReadPrivate(privatePem);
    return key ? RawPublic(key.get()) : std::nullopt;
}

QByteArray OfferSignedText(const QString& version, const QString& fileName,
                           const QString& sha256Hex) {
    // Trimming the version and the digest, and lower-casing the digest, give signer and verifier
    // the same bytes for " ABC " and "abc". The file name is taken as it is, so it must match
    // exactly.
    return "sonavire-update-offer\n" + version.trimmed().toUtf8() + "\n" + fileName.toUtf8() +
           "\n" + sha256Hex.trimmed().toLower().toLatin1() + "\n";
}

std::optional<QString> SignOffer(const QByteArray& privatePem, const QByteArray& text) {
    const TKey key = ReadPrivate(privatePem);
    TContext context(EVP_MD_CTX_new());
    // Ed25519 signs the message itself, so no digest is named and signing is a single
    // EVP_DigestSign call with no update steps.
    if (!key || !context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::nullopt;
    unsigned char signature[SignatureBytes];
    size_t size = sizeof signature;
    if (EVP_DigestSign(context.get(), signature, &size,
                       reinterpret_cast<const unsigned char*>(text.constData()),
                       size_t(text.size())) != 1)
        return std::nullopt;
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(signature), int(size)).toBase64());
}

bool VerifyOffer(const QString& publicKeyBase64, const QByteArray& text,
                 const QString& signatureBase64) {
    const std::optional<QByteArray> raw = Base64Exactly(publicKeyBase64, KeyBytes);
    const std::optional<QByteArray> signature = Base64Exactly(signatureBase64, SignatureBytes);
    if (!raw || !signature)
        return false;
    // The 32 raw bytes become a public key directly, without PEM. A null result fails the check
    // below.
    TKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                         reinterpret_cast<const unsigned char*>(raw->constData()),
                                         size_t(raw->size())));
    TContext context(EVP_MD_CTX_new());
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only a return of 1 counts. 0, a bad signature, and negative values, errors, both give false.
    return EVP_DigestVerify(
               context.get(), reinterpret_cast<const unsigned char*>(signature->constData()),
               size_t(signature->size()), reinterpret_cast<const unsigned char*>(text.constData()),
               size_t(text.size())) == 1;
}
