#pragma once
// Signed update offers: an Ed25519 signature over an offer's version, file name and SHA-256,
// made by the service with its private key and checked by the program against the public
// keys it trusts. The offer comes over plain HTTP; its digest guards against a bad mirror,
// the signature against a forged offer. OpenSSL's EVP interface does the cryptography.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

struct TSigningKeyPair {
    QByteArray PrivatePem; // PKCS #8, PEM
    QString PublicKey;     // the raw 32 bytes, base64: what the program's trust list holds
};
std::optional<TSigningKeyPair> NewSigningKeyPair();
// The public key (base64) of a private key in PEM; none when it is not an Ed25519 key.
std::optional<QString> PublicKeyOf(const QByteArray& privatePem);

// What an offer's signature covers: a fixed label, the version, the file name and the
// lower-case SHA-256, one per line.
QByteArray OfferSignedText(const QString& version, const QString& fileName,
                           const QString& sha256Hex);
// The signature (base64) of `text`; none when the key cannot sign.
std::optional<QString> SignOffer(const QByteArray& privatePem, const QByteArray& text);
// Whether `signatureBase64` is a signature of `text` by the key `publicKeyBase64`.
bool VerifyOffer(const QString& publicKeyBase64, const QByteArray& text,
                 const QString& signatureBase64);
