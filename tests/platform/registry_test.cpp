/*
 * Checks TRegistry, which keeps keys and named string values in a text file of bracketed sections
 * and name=value lines. Each test gets a fresh temporary folder from the fixture, and writeRaw
 * puts exact bytes into the file so that damaged, hand-written and externally edited files can be
 * tested. A TRegistry reads the file when it is constructed, so a second instance shows what was
 * actually saved.
 */
#include "platform/registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString Key = "Software\\Velmora\\tavlox";

class RegistryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The cfg folder does not exist until writeRaw or a save creates it, so a test's first save
    // must also create it.
    QString file() const { return dir.filePath("cfg/registry.ini"); }
    // ASSERT_TRUE may only be used in a function returning void. The QFile closes at the end of
    // scope, so the bytes are on disk before the next TRegistry reads them.
    void writeRaw(const QByteArray& bytes) {
        QDir().mkpath(dir.filePath("cfg"));
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(RegistryTest, ValuesSurviveAReloadWhateverTheyHold) {
    // Each value holds something a line-based file could mis-store: a backslash, line breaks, '=',
    // a bracketed section-like text, non-ASCII text or a control character. The names themselves
    // contain '=' and brackets. The empty value checks that empty stays distinct from absent.
    const QStringList values = {"plain",
                                "",
                                "back\\slash",
                                "two\nlines\r\n",
                                "a=b=c",
                                "[not a key]",
                                QString::fromUtf8("Ünïcødé ♫"),
                                QString(QChar(1))};
    {
        TRegistry reg(file());
        for (int i = 0; i < values.size(); ++i)
            ASSERT_TRUE(reg.WriteString(Key, QString("v%1=[x]").arg(i), values[i]));
    }
    // The writer was destroyed at the end of the block above, so this instance sees only what
    // reached the file.
    TRegistry reg(file());
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(reg.ReadString(Key, QString("v%1=[x]").arg(i)), values[i]) << i;
}

TEST_F(RegistryTest, NamesAndKeysAreCaseInsensitiveLikeTheRegistry) {
    TRegistry reg(file());
    reg.WriteString(Key + "\\Config", "Nick_Text", "bob");
    EXPECT_EQ(reg.ReadString(Key.toUpper() + "\\CONFIG", "nick_text"), "bob");
    reg.WriteString(Key + "\\config", "NICK_TEXT", "ann");
    // Writing with a different case replaces the existing value and takes the new spelling of the
    // name, so ValueNames lists only NICK_TEXT.
    EXPECT_EQ(reg.ValueNames(Key + "\\config"), QStringList{"NICK_TEXT"});
    EXPECT_EQ(reg.ReadString(Key + "\\config", "Nick_Text"), "ann");
}

TEST_F(RegistryTest, MissingKeysAndValuesReadAsAbsent) {
    TRegistry reg(file());
    EXPECT_FALSE(reg.KeyExists(Key));
    EXPECT_FALSE(reg.ReadString(Key, "code").has_value());
    // Writing a value creates its key.
    reg.WriteString(Key, "code", "");
    EXPECT_TRUE(reg.KeyExists(Key));
    EXPECT_EQ(reg.ReadString(Key, "code"), QString("")); // empty is stored, not deleted
}

TEST_F(RegistryTest, DamagedFilesGiveWhatCanBeRead) {
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> code;
    };
    // A file without a final newline still yields its last value. A value before any section
    // belongs to no key. Lines with an empty name or no '=' are skipped without hiding the code
    // that follows. Garbage is given its length (14) because it contains a NUL byte.
    const Case cases[] = {
        {"empty", "", std::nullopt},
        {"garbage", QByteArray("\x00\xff\xfe[[[==\n\n]]]\x01", 14), std::nullopt},
        {"truncated", "[Software\\\\Velmora\\\\tavlox]\ncode=AB", QString("AB")},
        {"value before any key", "code=X\n[Software\\\\Velmora\\\\tavlox]\nother=1\n",
         std::nullopt},
        {"garbage around",
         "junk\n[Software\\\\Velmora\\\\tavlox]\n=novalue\nnoeq\ncode=Z\n\xff\xfe", QString("Z")},
    };
    // writeRaw truncates the file for each case, and a fresh TRegistry reads it, so no case sees
    // another's leftovers.
    for (const Case& c : cases) {
        writeRaw(c.bytes);
        TRegistry reg(file());
        EXPECT_EQ(reg.ReadString(Key, "code"), c.code) << c.name;
    }
}

TEST_F(RegistryTest, AFileWrittenByHandReadsAndStaysAsWritten) {
    // Key paths and values as a person types them: single backslashes.
    writeRaw("[Software\\Velmora\\tavlox]\n"
             "directoryurl=http://127.0.0.1:9000/?compress=1\n"
             "[Software\\Velmora\\tavlox\\config]\n"
             "program_dir_Text=C:\\Program Files\\new\\mpv\n");
    TRegistry reg(file());
    EXPECT_EQ(reg.ReadString(Key, "directoryurl"), "http://127.0.0.1:9000/?compress=1");
    EXPECT_EQ(reg.ReadString(Key + "\\config", "program_dir_Text"), "C:\\Program Files\\new\\mpv");
    // A write saves the whole file, and the hand-written sections must come back out with single
    // backslashes, just as they went in.
    ASSERT_TRUE(reg.WriteString(Key, "genre", "3"));
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("[Software\\Velmora\\tavlox]\n")) << text.constData();
    EXPECT_TRUE(text.contains("[Software\\Velmora\\tavlox\\config]\n")) << text.constData();
    EXPECT_TRUE(text.contains("genre=3\n"));
    // Round trip: what was written reads back the same.
    TRegistry again(file());
    EXPECT_EQ(again.ReadString(Key, "directoryurl"), "http://127.0.0.1:9000/?compress=1");
    EXPECT_EQ(again.ReadString(Key + "\\config", "program_dir_Text"),
              "C:\\Program Files\\new\\mpv");
    EXPECT_EQ(again.ReadString(Key, "genre"), "3");

    // Key paths written by earlier versions (backslashes doubled) read the same.
    writeRaw("[Software\\\\Velmora\\\\tavlox]\ngenre=5\n");
    EXPECT_EQ(TRegistry(file()).ReadString(Key, "genre"), "5");
}

TEST_F(RegistryTest, EditsMadeWhileTheProgramRunsAreKept) {
    TRegistry reg(file());
    ASSERT_TRUE(reg.WriteString(Key, "genre", "1"));
    // The program rereads the file before saving. directoryurl is written again with its earlier
    // value, so the hand edit wins. genre is really changed, so it takes the program's 2. The
    // hand-added value is kept.
    ASSERT_TRUE(reg.WriteString(Key, "directoryurl", "http://127.0.0.1:8740/?compress=1"));
    // A person edits the file while the program runs...
    writeRaw("[Software\\Velmora\\tavlox]\ngenre=1\ndirectoryurl=http://127.0.0.1:9000/\n"
             "added=by hand\n");
    // ...the program then writes its own values, one unchanged and one changed.
    EXPECT_TRUE(reg.WriteString(Key, "directoryurl", "http://127.0.0.1:8740/?compress=1"));
    EXPECT_TRUE(reg.WriteString(Key, "genre", "2"));
    TRegistry after(file());
    EXPECT_EQ(after.ReadString(Key, "genre"), "2");
    EXPECT_EQ(after.ReadString(Key, "directoryurl"), "http://127.0.0.1:9000/");
    EXPECT_EQ(after.ReadString(Key, "added"), "by hand");
    // Deleting also saves, and it removes only that value.
    EXPECT_TRUE(reg.DeleteValue(Key, "genre"));
    EXPECT_FALSE(TRegistry(file()).ValueExists(Key, "genre"));
    EXPECT_EQ(TRegistry(file()).ReadString(Key, "added"), "by hand");
}

TEST_F(RegistryTest, AnUnwritableFileIsReportedAndTheValueKeptInMemory) {
    // A folder at the file's path makes every save fail.
    QDir().mkpath(file()); // a folder where the file should be
    TRegistry reg(file());
    EXPECT_FALSE(reg.WriteString(Key, "code", "X"));
    // The write returned false, yet the value is still read back from memory.
    EXPECT_EQ(reg.ReadString(Key, "code"), "X");
}

TEST_F(RegistryTest, ABatchSavesOnceWhenItIsCommitted) {
    TRegistry reg(file());
    {
        TRegistry::Batch batch(reg);
        reg.WriteString(Key, "a", "1");
        reg.WriteString(Key, "b", "2");
        // No write inside the batch reaches the disk. Commit saves once and reports whether the
        // save succeeded.
        EXPECT_FALSE(QFile::exists(file()));
        EXPECT_TRUE(batch.Commit());
    }
    TRegistry again(file());
    EXPECT_EQ(again.ReadString(Key, "b"), "2");
}

} // namespace
