#pragma once
// What the IRC engine knows of the people and channels of the current connection: the
// registry of users by nick (reference-counted) and the joined channels with their topic,
// modes and members. Names compare case-insensitively (a-z match A-Z, nothing else folds).
// Every channel membership holds one reference on its user, so a user who is in no channel
// and named by no line being handled is released.

#include <QString>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// Folds a-z to A-Z only: the comparison rule of nicks and channel names.
QString IrcFold(QStringView name);
bool IrcSameName(QStringView a, QStringView b);
// Hashing and equality by that rule, for tables keyed by the names as given (no folded copy
// is made for a lookup).
struct TIrcNameHash {
    using is_transparent = void;
    size_t operator()(QStringView name) const noexcept;
};
struct TIrcNameEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return IrcSameName(a, b); }
};
template <typename T>
using TIrcNameMap = std::unordered_map<QString, T, TIrcNameHash, TIrcNameEqual>;

struct TUser {
    QString Nick;    // empty for the entry that stands for a server
    QString Address; // "user@host" from the prefix, or the server name
    QString Message; // last part, quit, kick or away text
    int RefCount = 1;
};

class TUsers {
public:
    // Registers the nick (or takes one more reference on it); a non-empty address replaces
    // the stored one.
    TUser* Add(QStringView nick, QStringView address);
    // One reference less; the last one removes the user.
    void Release(TUser* user);
    TUser* Find(QStringView nick) const;
    bool Contains(QStringView nick) const { return Find(nick) != nullptr; }
    // The entry of `oldNick` is found under `newNick` from now on.
    void Rename(QStringView oldNick, QStringView newNick);
    void Clear() { FUsers.clear(); }
    size_t Count() const { return FUsers.size(); }

private:
    TIrcNameMap<std::unique_ptr<TUser>> FUsers; // by nick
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

struct TChannelMember {
    QString Nick;
    int Flags = 0; // MemberOp | MemberVoice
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
    TUser* AddMember(QStringView name, QStringView address);
    void AddJoined(TUser* user);
    void SetOp(TUser* user) { ChangeFlags(user, MemberOp, true); }
    void ClearOp(TUser* user) { ChangeFlags(user, MemberOp, false); }
    void SetVoice(TUser* user) { ChangeFlags(user, MemberVoice, true); }
    void ClearVoice(TUser* user) { ChangeFlags(user, MemberVoice, false); }
    void RenameMember(TUser* user, QStringView newNick);
    void RemoveParted(TUser* user) { Remove(user, TChannelUpdateType::cuPart); }
    void RemoveKicked(TUser* user) { Remove(user, TChannelUpdateType::cuKick); }
    void RemoveQuit(TUser* user) { Remove(user, TChannelUpdateType::cuQuit); }
    int IndexOfMember(QStringView nick) const; // -1 when not a member
    void Report(TChannelUpdateType type, TUser* user = nullptr, int info = 0);

private:
    void ChangeFlags(TUser* user, int flag, bool set);
    void Remove(TUser* user, TChannelUpdateType type);

    QString FName, FTopic, FKey;
    int FModes = 0, FLimit = 0;
    std::vector<TChannelMember> FMembers; // in arrival order
    TIrcNameMap<int> FIndex;              // nick -> position in FMembers
    TUsers& FUsers;
    TUpdateHandler FHandler;
};

class TChannels {
public:
    explicit TChannels(TUsers& users) : FUsers(users) {}
    // A new, empty channel (one listed under the name is replaced).
    TChannel* Add(const QString& name, TChannel::TUpdateHandler handler);
    void Remove(QStringView name);
    TChannel* Find(QStringView name) const;
    void Clear() { FChannels.clear(); }
    size_t Count() const { return FChannels.size(); }
    void RenameMember(TUser* user, QStringView newNick);
    void RemoveQuit(TUser* user);
    // Every channel, in name order.
    std::vector<TChannel*> All() const;

private:
    TUsers& FUsers;
    TIrcNameMap<std::unique_ptr<TChannel>> FChannels; // by name
};
