#pragma once
// A file offer received in a CTCP query ("DCC SEND name address port size"), read into its
// fields, with the offered name made safe to propose in a save dialog.

#include <QString>
#include <optional>

struct TDccOffer {
    QString FileName; // upper case as offered, without any path; never empty
    QString Address;  // dotted IPv4
    quint16 Port = 0;
    quint32 Size = 0; // 0 when the size was missing or not a number
    // Whether the receiving side may start: every field present and the size not 0.
    bool Complete = false;
};

struct TDccOfferResult {
    bool IsOffer = false; // the query holds "DCC SEND " at all
    std::optional<TDccOffer> Offer;
    QString Error; // why an offer is refused (an address or port that cannot be)
};

// `command` and `args` as the engine splits a CTCP query.
TDccOfferResult ReadDccOffer(const QString& command, const QString& args);
// The offered name as a plain file name: no directory part, no "..", no leading dots, no
// control characters or quotes; empty when nothing is left.
QString SafeFileName(const QString& offered);
