// Signed update offers: what a signature covers, and every way one fails to check.
#include "service/offersignature.h"
#include "service/updateoffer.h"

#include <gtest/gtest.h>

namespace {

TEST(OfferSignature, ASignatureCoversVersionFileAndDigest) {
    const TSigningKeyPair key = NewSigningKeyPair().value();
    EXPECT_EQ(PublicKeyOf(key.PrivatePem), key.PublicKey);
    const QString sha(64, u'b');
    const QByteArray text = OfferSignedText("10.02.00", "app.deb", sha);
    const QString signature = SignOffer(key.PrivatePem, text).value();
    EXPECT_TRUE(VerifyOffer(key.PublicKey, text, signature));
    EXPECT_TRUE(VerifyOffer(key.PublicKey, OfferSignedText(" 10.02.00", "app.deb", sha.toUpper()),
                            signature))
        << "the version trimmed and the digest in either case are the same offer";
    const TSigningKeyPair other = NewSigningKeyPair().value();
    const struct {
        const char* name;
        QString publicKey;
        QByteArray text;
        QString signature;
    } refused[] = {
        {"another version", key.PublicKey, OfferSignedText("10.02.01", "app.deb", sha), signature},
        {"another file", key.PublicKey, OfferSignedText("10.02.00", "evil.deb", sha), signature},
        {"another digest", key.PublicKey, OfferSignedText("10.02.00", "app.deb", QString(64, 'c')),
         signature},
        {"another key", other.PublicKey, text, signature},
        {"no signature", key.PublicKey, text, ""},
        {"a signature cut short", key.PublicKey, text, signature.left(40)},
        {"not base64", key.PublicKey, text, QString(88, u'!')},
        {"a key that is no key", "AAAA", text, signature},
        {"no key", "", text, signature},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(VerifyOffer(r.publicKey, r.text, r.signature)) << r.name;
    EXPECT_FALSE(SignOffer("not a key", text));
    EXPECT_FALSE(PublicKeyOf("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"));
}

TEST(OfferSignature, TheFirstMirrorsFileIsTheOneSigned) {
    const TSigningKeyPair key = NewSigningKeyPair().value();
    TUpdateOffer offer;
    offer.Version = "2";
    offer.Sha256 = QString(64, u'a');
    offer.Mirrors = {{ParseMirrorAddress("ftp://127.0.0.1/pub/app.deb?x=1"), "one"},
                     {ParseMirrorAddress("http://127.0.0.2/app.deb"), "two"}};
    offer.Signature =
        SignOffer(key.PrivatePem, OfferSignedText("2", "app.deb", offer.Sha256)).value();
    const TOfferTrust trust = CheckOfferTrust(offer, {"AAAA", key.PublicKey});
    EXPECT_TRUE(trust.Trusted) << trust.Problem.toStdString();
    EXPECT_EQ(trust.SignedFile, "app.deb");
    EXPECT_FALSE(CheckOfferTrust(offer, {}).Trusted);
    offer.Mirrors.erase(offer.Mirrors.begin());
    offer.Mirrors.front().Location = ParseMirrorAddress("http://127.0.0.2/other.deb");
    EXPECT_FALSE(CheckOfferTrust(offer, {key.PublicKey}).Trusted);
}

} // namespace
