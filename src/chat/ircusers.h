#pragma once
// What the IRC engine knows of the people and channels of the current connection: the
// registry of users by nick (reference-counted) and the joined channels with their topic,
// modes and members. Names compare case-insensitively (a-z match A-Z, nothing else folds).
// Every channel membership holds one reference on its user, so a user who is in no channel
// and named by no line being handled is released.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

// The key a name is found by: its UTF-8 bytes with a-z made A-Z (nothing else folds).
QByteArray IrcNameKey(QByteArrayView name);

class TChannel;

// A channel that lists the user (a nick change, a mode or a quit finds the user's channels
// from here).
struct TMembership {
    TChannel* Channel;
};

struct TUser {
    int RefCount = 1;
    QByteArray Name;       // the nick as UTF-8; empty for a server
    QByteArray RawAddress; // "user@host" from the prefix, or the server name; UTF-8
    std::vector<TMembership> Memberships;
    QByteArray RawMessage; // the last part, quit, kick or away text, UTF-8
    QByteArrayView NameBytes() const { return Name; }
    QString Nick() const { return QString::fromUtf8(Name); }
    QByteArrayView AddressBytes() const { return RawAddress; }
    QString Address() const { return QString::fromUtf8(RawAddress); }
    QString Message() const { return QString::fromUtf8(RawMessage); }
    void SetMessage(QByteArrayView text) { RawMessage = text.toByteArray(); }
};

class TUsers {
public:
    // Registers the nick (or takes one more reference on it); a non-empty address replaces
    // the stored one.
    TUser* Add(QByteArrayView nick, QByteArrayView address);
    TUser* Add(QStringView nick, QStringView address) {
        return Add(nick.toUtf8(), address.toUtf8());
    }
    // One reference less; the last one removes the user.
    void Release(TUser* user);
    TUser* Find(QByteArrayView nick) const;
    TUser* Find(QStringView nick) const { return Find(nick.toUtf8()); }
    bool Contains(QByteArrayView nick) const { return Find(nick) != nullptr; }
    bool Contains(QStringView nick) const { return Find(nick) != nullptr; }
    // The entry of `oldNick` is found under `newNick` from now on.
    void Rename(QByteArrayView oldNick, QByteArrayView newNick);
    void Rename(QStringView oldNick, QStringView newNick) {
        Rename(oldNick.toUtf8(), newNick.toUtf8());
    }
    void Clear() { FUsers.clear(); }
    size_t Count() const { return FUsers.size(); }

private:
    struct THash {
        size_t operator()(const QByteArray& key) const { return qHash(key); }
    };
    std::unordered_map<QByteArray, std::unique_ptr<TUser>, THash> FUsers; // by IrcNameKey
};

enum class TChannelUpdateType {
    cuModes,
    cuTopic,
    cuUserFlags,
    cuNames,
    cuNick,
    cuJoin,
    cuPart,
    cuKick,
    cuQuit
};

// A member is its nick and flags; its registry entry is found by the nick.
struct TChannelMember {
    QByteArray Name; // the nick as UTF-8
    int Flags = 0;   // MemberOp | MemberVoice
    QByteArrayView NameBytes() const { return Name; }
    QString Nick() const { return QString::fromUtf8(Name); }
};
constexpr int MemberOp = 1, MemberVoice = 2;

class TChannel {
public:
    using TUpdateHandler =
        std::function<void(TChannel* sender, TChannelUpdateType type, TUser* user, int info)>;
    TChannel(QString name, TUsers& users, TUpdateHandler handler);
    ~TChannel(); // releases its members
    TChannel(const TChannel&) = delete;
    TChannel& operator=(const TChannel&) = delete;

    const QString& Name() const { return FName; }
    const QString& Topic() const { return FTopic; }
    void SetTopic(const QString& topic);
    int Modes() const { return FModes; } // p 1, s 2, i 4, t 8, n 16, m 32, l 64, k 128
    void SetModes(int modes);
    int Limit() const { return FLimit; }
    void SetLimit(int limit);
    const QString& Key() const { return FKey; }
    void SetKey(const QString& key);
    const std::vector<TChannelMember>& Members() const { return FMembers; }

    // One name of a names reply ("@ann", "+bob", "@dave+", "carl"): a new member with its
    // flags, and one registry reference on it; null (nothing changed) when already a member
    // or when nothing is left of the name.
    TUser* AddMember(QByteArrayView name, QByteArrayView address);
    TUser* AddMember(QStringView name, QStringView address) {
        return AddMember(name.toUtf8(), address.toUtf8());
    }
    void AddJoined(TUser* user);
    void SetOp(TUser* user) { ChangeFlags(user, MemberOp, true); }
    void ClearOp(TUser* user) { ChangeFlags(user, MemberOp, false); }
    void SetVoice(TUser* user) { ChangeFlags(user, MemberVoice, true); }
    void ClearVoice(TUser* user) { ChangeFlags(user, MemberVoice, false); }
    void RenameMember(TUser* user, QByteArrayView newNick);
    void RenameMember(TUser* user, QStringView newNick) { RenameMember(user, newNick.toUtf8()); }
    void RemoveParted(TUser* user) { Remove(user, TChannelUpdateType::cuPart); }
    void RemoveKicked(TUser* user) { Remove(user, TChannelUpdateType::cuKick); }
    void RemoveQuit(TUser* user) { Remove(user, TChannelUpdateType::cuQuit); }
    int IndexOfMember(QByteArrayView nick) const; // -1 when not a member
    int IndexOfMember(QStringView nick) const { return IndexOfMember(nick.toUtf8()); }
    int IndexOf(const TUser* user) const; // -1 when not a member
    void Report(TChannelUpdateType type, TUser* user = nullptr, int info = 0);
    // Empties the member list, releasing every member's registry reference.
    void ReleaseMembers();
    // True once the channel left the list while a line was being handled (its members
    // released): code that ran a handler asks this before it goes on with the channel.
    bool Gone() const { return FGone; }
    void Retire() {
        ReleaseMembers();
        FGone = true;
    }

private:
    void ChangeFlags(TUser* user, int flag, bool set);
    void Remove(TUser* user, TChannelUpdateType type);
    void Append(TUser* user, int flags);

    QString FName, FTopic, FKey;
    int FModes = 0, FLimit = 0;
    bool FGone = false;
    std::vector<TChannelMember> FMembers; // in arrival order
    TUsers& FUsers;
    TUpdateHandler FHandler;
};

class TChannels {
public:
    explicit TChannels(TUsers& users) : FUsers(users) {}
    // A new, empty channel (one listed under the name is replaced).
    TChannel* Add(const QString& name, TChannel::TUpdateHandler handler);
    void Remove(QByteArrayView name);
    TChannel* Find(QByteArrayView name) const;
    TChannel* Find(QStringView name) const { return Find(name.toUtf8()); }
    void Clear();
    // While held (the engine holds them for every line it handles), a channel that goes
    // releases its members at once but stays allocated, unlisted, until the last hold ends:
    // the line's code and its handlers may still have it.
    void Hold() { ++FHolds; }
    void Unhold();
    size_t Count() const { return FChannels.size(); }
    void RenameMember(TUser* user, QByteArrayView newNick);
    void RemoveQuit(TUser* user);
    // Every channel, in name order.
    std::vector<TChannel*> All() const;

private:
    void Drop(std::unique_ptr<TChannel> channel);

    TUsers& FUsers;
    std::map<QByteArray, std::unique_ptr<TChannel>> FChannels; // by IrcNameKey, in name order
    int FHolds = 0;
    std::vector<std::unique_ptr<TChannel>> FGone; // gone while held
};
