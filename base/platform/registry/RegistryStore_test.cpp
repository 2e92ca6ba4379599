/*
 * Checks the key store from outside, through its public calls and the exact bytes of its file.
 * Most cases share a fixture whose store points at a path inside a test folder; a case fills that
 * file either through write or by putting raw text, a link or a FIFO in its place, then reads,
 * changes and compares. Values are built by one helper and compared by another, while a third
 * loads the whole file so that untouched lines can be checked byte for byte. Other cases cover
 * write attempts that must fail, several processes writing at once, and the default location,
 * which depends on the process environment and is put back afterwards.
 */
#include "base/platform/registry/RegistryStore.h"

#include "base/io/TestDirectory.h"

#include <gtest/gtest.h>

#include "base/io/FileSystem.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Velmix {
namespace {

namespace fs = std::filesystem;

// Nothing here checks that the bytes suit the type code, which is what lets a test build a dword
// of two bytes or a string of three.
RegistryStore::Value makeValue(const String& name, std::uint32_t type, Array<std::uint8_t> data) {
    RegistryStore::Value value;
    value.name = name;
    value.type = type;
    value.data = std::move(data);
    return value;
}

// The ASSERT leaves this helper alone, not the calling test: it protects the dereferences below,
// and the caller carries on after a failure. Names are compared exactly, so a change of letter
// case counts as a difference.
void expectSame(const Optional<RegistryStore::Value>& actual, const RegistryStore::Value& expected) {
    ASSERT_TRUE(actual.hasValue()) << expected.name.toUtf8();
    EXPECT_EQ(actual->name, expected.name);
    EXPECT_EQ(actual->type, expected.type);
    EXPECT_TRUE(actual->data == expected.data) << expected.name.toUtf8();
}

// Opened as binary so that carriage returns and zero bytes arrive as they are in the file. A file
// that cannot be opened yields an empty string, not an error.
std::string readText(const FilePath& file) {
    std::ifstream in(file.nativeUtf8(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// GoogleTest builds a new fixture for each test, so every test starts with its own store object
// and no test depends on what another one wrote.
class RegistryStoreTest : public ::testing::Test {
protected:
    /// Replaces the store's file with the text, as a user's editor would.
    void writeStoreText(const std::string& text) {
        // An output stream does not create folders, and the store makes its own on the first
        // change, so the folder has to be made here for a test that has written nothing yet.
        ASSERT_TRUE(Io::createDirs(FilePath(m_store.file().parentDirectory())));
        std::ofstream(m_store.file().nativeUtf8(), std::ios::binary) << text;
    }

    // Must stay declared before m_store, whose initializer builds its path from it; members are
    // initialized in order of declaration.
    TestDirectory m_dir;
    RegistryStore m_store{m_dir / u"config/velmix/registry"};
};

// Writes a list of awkward values, then reads them by name and as a listing from a second store
// object.
TEST_F(RegistryStoreTest, EveryKindOfValueRoundTripsThroughTheFile) {
    const String key = u"HKEY_CURRENT_USER\\Software\\Проверка 测试";
    // Names must differ by more than ASCII case, or a later write would replace an earlier entry,
    // and the array order is the order expected from values() below. The lone surrogates are
    // unpaired UTF-16 halves with no valid UTF-8 form, so they cannot go into the file as plain
    // text. "Odd string" has three bytes, which do not divide into 16-bit units, and "Inner zero"
    // holds the units A, 0, B, 0, so its text does not end at the first zero.
    const RegistryStore::Value values[] = {
        makeValue(u"Install Dir", RegistryStore::TYPE_SZ, RegistryStore::stringData(u"C:\\Program Files\\\"Q\" x")),
        makeValue(u"Path", RegistryStore::TYPE_EXPAND_SZ, RegistryStore::stringData(u"%TEMP%\\x")),
        makeValue(u"Empty", RegistryStore::TYPE_SZ, RegistryStore::stringData(u"")),
        makeValue(u"Lines\n\t\r\"=\\", RegistryStore::TYPE_SZ, RegistryStore::stringData(u"a\nb\tc\rd\u0001\u007f")),
        makeValue(u"Unicode", RegistryStore::TYPE_SZ, RegistryStore::stringData(u"Данные 数据 \U0001F600")),
        makeValue(u"Lone surrogates", RegistryStore::TYPE_SZ, RegistryStore::stringData(u"x\xD800y\xDC00")),
        makeValue(u"Count", RegistryStore::TYPE_DWORD, RegistryStore::numberData(0xFFFFFFFFu, 4)),
        makeValue(u"Big", RegistryStore::TYPE_QWORD, RegistryStore::numberData(~0ull, 8)),
        makeValue(u"Blob", RegistryStore::TYPE_BINARY, Array<std::uint8_t>{0, 1, 0x7f, 0x80, 0xff}),
        makeValue(u"NoData", RegistryStore::TYPE_BINARY, Array<std::uint8_t>()),
        // Bytes that do not fit their type's written form are kept as bytes.
        makeValue(u"Short dword", RegistryStore::TYPE_DWORD, Array<std::uint8_t>{1, 2}),
        makeValue(u"Odd string", RegistryStore::TYPE_SZ, Array<std::uint8_t>{0x41, 0, 0x42}),
        makeValue(u"Inner zero", RegistryStore::TYPE_SZ, Array<std::uint8_t>{0x41, 0, 0, 0, 0x42, 0, 0, 0}),
        makeValue(u"Odd type", 0x12345678u, Array<std::uint8_t>{9}),
        makeValue(u"", RegistryStore::TYPE_SZ, RegistryStore::stringData(u"default value")),
    };
    for (const RegistryStore::Value& value : values) {
        ASSERT_TRUE(m_store.write(key, value));
    }
    // A second object is given nothing but the path, so what it returns has to come from the file.
    const RegistryStore reopened(m_store.file());
    for (const RegistryStore::Value& value : values) {
        expectSame(reopened.read(key, value.name), value);
    }
    const Stack<RegistryStore::Value> listed = reopened.values(key);
    // An ASSERT, because the loop below uses the listing's index on the array and a longer listing
    // would run past its end.
    ASSERT_EQ(listed.size(), int(std::size(values)));
    for (int i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].name, values[i].name);
    }
}

TEST_F(RegistryStoreTest, KeysAndNamesIgnoreCaseAndSeparatorSpelling) {
    ASSERT_TRUE(m_store.write(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor",
                              makeValue(u"Value", RegistryStore::TYPE_DWORD, RegistryStore::numberData(1, 4))));
    // The last spelling doubles its separators and ends with one: runs of separators count as one
    // and a trailing one is ignored.
    const char16_t* spellings[] = {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor", u"hkey_local_machine/software/VENDOR",
                                   u"HKEY_LOCAL_MACHINE\\\\SOFTWARE//Vendor\\"};
    for (const char16_t* spelling : spellings) {
        EXPECT_TRUE(m_store.hasKey(spelling));
        EXPECT_TRUE(m_store.read(spelling, u"VALUE").hasValue());
    }
    // A name one letter short must not match, and a value must not show up when its parent key is
    // read.
    EXPECT_FALSE(m_store.hasKey(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendo"));
    EXPECT_FALSE(m_store.read(u"HKEY_LOCAL_MACHINE\\SOFTWARE", u"Value").hasValue());

    // Rewriting under another spelling replaces the value in place and keeps the first name.
    ASSERT_TRUE(m_store.write(u"hkey_local_machine/software/vendor",
                              makeValue(u"VALUE", RegistryStore::TYPE_DWORD, RegistryStore::numberData(2, 4))));
    // One entry, not two: the name VALUE matched the stored Value, so the data went from 1 to 2
    // while the stored spelling stayed.
    const Stack<RegistryStore::Value> listed = m_store.values(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor");
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].name, String(u"Value"));
    EXPECT_TRUE(listed[0].data == RegistryStore::numberData(2, 4));
}

TEST_F(RegistryStoreTest, RemovingValuesAndKeys) {
    const auto one = makeValue(u"v", RegistryStore::TYPE_DWORD, RegistryStore::numberData(1, 4));
    // R\AB begins with the same text as R\A but is not below it, so it tells a match on whole path
    // parts from a plain prefix match.
    for (const char16_t* key : {u"R\\A", u"R\\A\\Sub", u"R\\A\\Sub\\Deeper", u"R\\AB", u"R\\B"}) {
        ASSERT_TRUE(m_store.write(key, one));
    }
    // The name matches in either case. The second call finds nothing and returns false, and the
    // key outlives its last value.
    EXPECT_TRUE(m_store.remove(u"R\\B", u"V"));
    EXPECT_FALSE(m_store.remove(u"R\\B", u"v"));
    EXPECT_TRUE(m_store.hasKey(u"R\\B"));
    EXPECT_FALSE(m_store.remove(u"R\\Missing", u"v"));

    // Takes R\A, R\A\Sub and R\A\Sub\Deeper in one call; R\AB has to survive, and repeating the
    // call returns false because nothing is left to remove.
    EXPECT_TRUE(m_store.removeKey(u"r/a"));
    EXPECT_FALSE(m_store.hasKey(u"R\\A"));
    EXPECT_FALSE(m_store.hasKey(u"R\\A\\Sub"));
    EXPECT_FALSE(m_store.hasKey(u"R\\A\\Sub\\Deeper"));
    EXPECT_TRUE(m_store.hasKey(u"R\\AB"));
    EXPECT_FALSE(m_store.removeKey(u"R\\A"));
}

TEST_F(RegistryStoreTest, CorruptFileKeepsWhatParsesAndTheNextWriteKeepsTheRestAsItWas) {
    // Kept as an array because the line holds a zero byte: its length comes from sizeof less the
    // terminator, where streaming it as a C string would stop at that zero.
    static const char BINARY_LINE[] = "\"binary\xff\xfe\x00junk\" = dword 8\n";
    // This write is here to create the folder; the seed value is gone once the damaged text
    // replaces the file.
    ASSERT_TRUE(m_store.write(u"K", makeValue(u"seed", RegistryStore::TYPE_DWORD, RegistryStore::numberData(0, 4))));
    // Three lines give values of K: good, text and last. The lines around them each break one
    // rule, for example 4294967296 is one more than a dword can hold. The header "[K" does not
    // open K, so "lost" is not in it, and "[]" ends the section before it, so "after empty header"
    // is not in K either. Lines ending in a carriage return and newline still parse, as do hex
    // digits of either case.
    std::ostringstream damaged;
    damaged << "\"orphan\" = dword 1\n"
            << "[K\n"
            << "\"lost\" = dword 2\n"
            << "[K]\r\n"
            << "\"good\" = dword 3\r\n"
            << "\"text\" = sz \"ok \\u0041\"\n"
            << "\"unterminated\" = sz \"abc\n"
            << "\"bad escape\" = sz \"\\q\"\n"
            << "\"short escape\" = sz \"\\u12\"\n"
            << "\"overflow\" = dword 4294967296\n"
            << "\"negative\" = qword -1\n"
            << "\"bad hex\" = hex(3) 0g\n"
            << "\"trailing\" = dword 5 6\n"
            << "\"no equals\" dword 7\n"
            << "\"unknown\" = float 1.5\n"
            << std::string(BINARY_LINE, sizeof(BINARY_LINE) - 1) << "\x01\x02\x03\n"
            << "[]\n"
            << "\"after empty header\" = dword 9\n"
            << "[K]\n"
            << "\"last\" = hex(3) 0a 0B\n";
    // Has neither a closing quote nor a final newline. The rewrite keeps its bytes and ends it
    // with a newline, which is why the expected text adds one.
    const std::string cutOff = "\"cut off\" = sz \"no end";
    std::ofstream(m_store.file().nativeUtf8(), std::ios::binary) << damaged.str() << cutOff;

    EXPECT_TRUE(m_store.read(u"K", u"good").hasValue());
    expectSame(m_store.read(u"K", u"text"), makeValue(u"text", RegistryStore::TYPE_SZ, RegistryStore::stringData(u"ok A")));
    expectSame(m_store.read(u"K", u"last"), makeValue(u"last", RegistryStore::TYPE_BINARY, Array<std::uint8_t>{10, 11}));
    const Stack<RegistryStore::Value> survived = m_store.values(u"K");
    EXPECT_EQ(survived.size(), 3);

    ASSERT_TRUE(m_store.write(u"K", makeValue(u"new", RegistryStore::TYPE_DWORD, RegistryStore::numberData(10, 4))));
    // The three values that parsed plus the new one, which is listed last because its line follows
    // "last" in the second [K] section.
    const Stack<RegistryStore::Value> repaired = RegistryStore(m_store.file()).values(u"K");
    ASSERT_EQ(repaired.size(), 4);
    EXPECT_EQ(repaired[3].name, String(u"new"));
    // Every line that did not parse stays as it was, byte for byte; the new value follows the
    // key's last value.
    EXPECT_EQ(readText(m_store.file()), damaged.str() + "\"new\" = dword 10\n" + cutOff + "\n");
}

TEST_F(RegistryStoreTest, ChangesRewriteOnlyTheLinesOfTheirValues) {
    const std::string original = "# the user's notes\n"
                                 "[HKEY_CURRENT_USER\\Software\\A]\n"
                                 "\"x\"   =   dword 1\n"
                                 "a line no reader understands\n"
                                 "\"dup\" = dword 1\n"
                                 "\"DUP\" = dword 2\n"
                                 "\n"
                                 "# about B\n"
                                 "[HKEY_CURRENT_USER\\Software\\B]\n"
                                 "\"y\" = sz \"kept\"\n";
    // Uneven spacing, an unparsable line, a name written twice, a blank line and comments are all
    // there so that a rewrite which reformats or drops more than its own line shows up.
    writeStoreText(original);
    // The later of two lines of one name is the value.
    EXPECT_TRUE(m_store.read(u"HKEY_CURRENT_USER\\Software\\A", u"dup")->data == RegistryStore::numberData(2, 4));
    const auto dword = [](const char16_t* name, std::uint64_t n) {
        return makeValue(name, RegistryStore::TYPE_DWORD, RegistryStore::numberData(n, 4));
    };
    const String a = u"HKEY_CURRENT_USER\\Software\\A";
    // The steps build on each other: each text is the whole file after that step and those before
    // it, so a step cannot be moved or dropped without rewriting the later texts. Replacing x
    // normalizes the spacing of that line and keeps its lower-case name. Writing dup keeps the
    // first of the two lines and drops the second. A new value goes after the key's last value,
    // ahead of the blank line; a new key goes to the end after a blank line. Removing B leaves the
    // comment above its header.
    const struct {
        const char* step;
        std::function<bool(RegistryStore&)> change;
        std::string text;
    } steps[] = {
        {"replace in place", [&](RegistryStore& s) { return s.write(a, dword(u"X", 5)); },
         "# the user's notes\n[HKEY_CURRENT_USER\\Software\\A]\n\"x\" = dword 5\na line no reader understands\n"
         "\"dup\" = dword 1\n\"DUP\" = dword 2\n\n# about B\n[HKEY_CURRENT_USER\\Software\\B]\n\"y\" = sz \"kept\"\n"},
        {"replace a name written twice", [&](RegistryStore& s) { return s.write(a, dword(u"dup", 3)); },
         "# the user's notes\n[HKEY_CURRENT_USER\\Software\\A]\n\"x\" = dword 5\na line no reader understands\n"
         "\"dup\" = dword 3\n\n# about B\n[HKEY_CURRENT_USER\\Software\\B]\n\"y\" = sz \"kept\"\n"},
        {"add to a key", [&](RegistryStore& s) { return s.write(a, dword(u"z", 7)); },
         "# the user's notes\n[HKEY_CURRENT_USER\\Software\\A]\n\"x\" = dword 5\na line no reader understands\n"
         "\"dup\" = dword 3\n\"z\" = dword 7\n\n# about B\n[HKEY_CURRENT_USER\\Software\\B]\n\"y\" = sz \"kept\"\n"},
        {"remove", [&](RegistryStore& s) { return s.remove(a, u"x"); },
         "# the user's notes\n[HKEY_CURRENT_USER\\Software\\A]\na line no reader understands\n"
         "\"dup\" = dword 3\n\"z\" = dword 7\n\n# about B\n[HKEY_CURRENT_USER\\Software\\B]\n\"y\" = sz \"kept\"\n"},
        {"add a key", [&](RegistryStore& s) { return s.write(u"HKEY_CURRENT_USER/Software/C", dword(u"c", 1)); },
         "# the user's notes\n[HKEY_CURRENT_USER\\Software\\A]\na line no reader understands\n"
         "\"dup\" = dword 3\n\"z\" = dword 7\n\n# about B\n[HKEY_CURRENT_USER\\Software\\B]\n\"y\" = sz \"kept\"\n"
         "\n[HKEY_CURRENT_USER\\Software\\C]\n\"c\" = dword 1\n"},
        {"remove a key", [&](RegistryStore& s) { return s.removeKey(u"HKEY_CURRENT_USER/Software/B"); },
         "# the user's notes\n[HKEY_CURRENT_USER\\Software\\A]\na line no reader understands\n"
         "\"dup\" = dword 3\n\"z\" = dword 7\n\n# about B\n"
         "\n[HKEY_CURRENT_USER\\Software\\C]\n\"c\" = dword 1\n"},
    };
    // Checks do not stop the loop, so one wrong step usually makes the following ones fail too;
    // the first reported step is the one to look at.
    for (const auto& step : steps) {
        EXPECT_TRUE(step.change(m_store)) << step.step;
        EXPECT_EQ(readText(m_store.file()), step.text) << step.step;
    }
}

TEST_F(RegistryStoreTest, AKeyIsRemovedAsEmptyOnlyWhenNothingIsLeftUnderIt) {
    // One key for each reason to refuse: a value, a child key, a line that does not parse. R\Empty
    // has two headers with just a comment and a blank line between them, which do not count as
    // content.
    const std::string text = "[R\\Valued]\n\"v\" = dword 1\n"
                             "[R\\Parent]\n[R\\Parent\\Child]\n"
                             "[R\\Unreadable]\nsomething the store cannot parse\n"
                             "[R\\Empty]\n# a comment is not content\n\n"
                             "[R\\Empty]\n";
    writeStoreText(text);
    for (const char16_t* key : {u"R\\Valued", u"R\\Parent", u"R\\Unreadable", u"R\\Missing"}) {
        EXPECT_FALSE(m_store.removeEmptyKey(key)) << String(key).toUtf8();
    }
    // Refused removals must leave the file exactly as it was.
    EXPECT_EQ(readText(m_store.file()), text);
    // Both headers of R\Empty go in one call, while the comment and blank line stay in the file,
    // as the final text shows.
    EXPECT_TRUE(m_store.removeEmptyKey(u"r/empty"));
    EXPECT_FALSE(m_store.hasKey(u"R\\Empty"));
    EXPECT_TRUE(m_store.hasKey(u"R\\Parent\\Child"));
    // The order matters: R\Parent was refused above because of its child and can go once the child
    // has gone.
    EXPECT_TRUE(m_store.removeEmptyKey(u"R\\Parent\\Child"));
    EXPECT_TRUE(m_store.removeEmptyKey(u"R\\Parent"));
    EXPECT_EQ(readText(m_store.file()), "[R\\Valued]\n\"v\" = dword 1\n[R\\Unreadable]\nsomething the store cannot parse\n"
                                        "# a comment is not content\n\n");
}

TEST_F(RegistryStoreTest, AStoreThatIsNotARegularFileIsNeitherReadNorReplaced) {
    const FilePath folder(m_store.file().parentDirectory());
    ASSERT_TRUE(Io::createDirs(folder));
    const std::string path = m_store.file().nativeUtf8();
    // A well-formed store holding K\v, so a link to it would give a readable value if links were
    // followed.
    std::ofstream((folder / u"elsewhere").nativeUtf8()) << "[K]\n\"v\" = dword 1\n";
    // Each case makes one kind of unusable file at the store's path, and reason is the middle part
    // of the message expected from problem(). A plain blocking open of a FIFO for reading waits
    // for a writer, and /dev/zero has no end, so such files have to be recognised before any
    // content is read. The oversized file starts with a valid 18-byte store and adds 4194304
    // bytes, giving 4194322: it must be refused whole, not read up to the limit.
    const struct {
        const char* name;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "is not a regular file"},
        {"link to a device", [&] { fs::create_symlink("/dev/zero", path); }, "is not a regular file (a link)"},
        {"link to a store", [&] { fs::create_symlink((folder / u"elsewhere").nativeUtf8(), path); },
         "is not a regular file (a link)"},
        {"folder", [&] { fs::create_directory(path); }, "is not a regular file"},
        {"too large",
         [&] { std::ofstream(path) << "[K]\n\"v\" = dword 1\n" << std::string(RegistryStore::MAX_FILE_BYTES, '#'); },
         "is larger than 4194304 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, including a folder. It removes a link itself and not
        // its target, so "elsewhere" stays for the check after the loop.
        fs::remove_all(path);
        c.make();
        // Looks at the link and not at what it points to. If a failed change had swapped a regular
        // file into its place, the type compared at the end of the loop would differ.
        const fs::file_status before = fs::symlink_status(path);
        EXPECT_EQ(m_store.problem().toUtf8(), "The registry store \"" + path + "\" " + c.reason + "; it is left as it is.");
        EXPECT_FALSE(m_store.read(u"K", u"v").hasValue());
        EXPECT_FALSE(m_store.write(u"K", makeValue(u"w", RegistryStore::TYPE_DWORD, RegistryStore::numberData(2, 4))));
        EXPECT_FALSE(m_store.remove(u"K", u"v"));
        EXPECT_EQ(fs::symlink_status(path).type(), before.type());
    }
    // Neither write nor remove may reach the target through the link.
    EXPECT_EQ(readText(folder / u"elsewhere"), "[K]\n\"v\" = dword 1\n");
    fs::remove_all(path);
    // With nothing at the path the store is merely empty, which is not a problem to report.
    EXPECT_EQ(m_store.problem(), String());
    // The lock file beside it is taken only as a regular file too.
    fs::remove(path + ".lock");
    // The store's own path is free at this point, so the FIFO in place of the lock file is what
    // makes the write fail.
    ASSERT_EQ(::mkfifo((path + ".lock").c_str(), 0600), 0);
    EXPECT_FALSE(m_store.write(u"K", makeValue(u"w", RegistryStore::TYPE_DWORD, RegistryStore::numberData(2, 4))));
    EXPECT_TRUE(fs::is_fifo(path + ".lock"));
}

TEST_F(RegistryStoreTest, APlantedTemporaryNameIsNeverWrittenThrough) {
    // Links under the temporary names this process would take, to a file of someone else's.
    ASSERT_TRUE(m_store.write(u"K", makeValue(u"v", RegistryStore::TYPE_DWORD, RegistryStore::numberData(1, 4))));
    const FilePath victim = m_dir / u"victim";
    std::ofstream(victim.nativeUtf8()) << "precious";
    // The process id is part of the temporary name, and the write below runs in this same process,
    // so the links sit on names it would try.
    const std::string prefix = m_store.file().nativeUtf8() + ".tmp." + std::to_string(::getpid()) + ".";
    // Takes the numbers 0 to 799. The write above has already created the folder that the links go
    // into.
    for (int n = 0; n < 800; ++n) {
        fs::create_symlink(victim.nativeUtf8(), prefix + std::to_string(n));
    }
    // Must succeed although those names are taken: an existing name may be neither opened nor
    // followed, or the text would land in the victim file.
    ASSERT_TRUE(m_store.write(u"K", makeValue(u"v", RegistryStore::TYPE_DWORD, RegistryStore::numberData(2, 4))));
    EXPECT_EQ(readText(victim), "precious");
    EXPECT_TRUE(m_store.read(u"K", u"v")->data == RegistryStore::numberData(2, 4));
    // The links must still be there, so the store did not make room by deleting or renaming them.
    for (int n = 0; n < 800; ++n) {
        EXPECT_TRUE(fs::is_symlink(prefix + std::to_string(n))) << n;
    }
}

TEST_F(RegistryStoreTest, BinaryGarbageOrAMissingFileIsAnEmptyStore) {
    EXPECT_FALSE(m_store.hasKey(u"K"));
    EXPECT_EQ(m_store.values(u"K").size(), 0);
    ASSERT_TRUE(m_store.write(u"K", makeValue(u"v", RegistryStore::TYPE_DWORD, RegistryStore::numberData(1, 4))));
    std::string garbage(4096, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        // Fixed arithmetic in place of random bytes, so a failure can be repeated. Each run of 251
        // bytes holds every value from 0 to 250 once, newlines, quotes and brackets among them;
        // the first byte is 13 and the second 151.
        garbage[i] = char((i * 7919 + 13) % 251);
    }
    std::ofstream(m_store.file().nativeUtf8(), std::ios::binary) << garbage;
    EXPECT_FALSE(m_store.read(u"K", u"v").hasValue());
    // Unreadable content does not block changes: the write adds the key to the file and the value
    // reads back.
    EXPECT_TRUE(m_store.write(u"K", makeValue(u"v", RegistryStore::TYPE_DWORD, RegistryStore::numberData(2, 4))));
    expectSame(m_store.read(u"K", u"v"), makeValue(u"v", RegistryStore::TYPE_DWORD, RegistryStore::numberData(2, 4)));
}

TEST_F(RegistryStoreTest, UnwritableLocationFailsWithoutThrowing) {
    std::ofstream((m_dir / u"blocker").nativeUtf8()) << "x";
    // A regular file stands where a folder is needed, so the store's folder cannot be created.
    // Changes report this as false and reads as a missing value.
    RegistryStore blocked(m_dir / u"blocker/velmix/registry");
    EXPECT_FALSE(blocked.write(u"K", makeValue(u"v", RegistryStore::TYPE_DWORD, RegistryStore::numberData(1, 4))));
    EXPECT_FALSE(blocked.read(u"K", u"v").hasValue());
    EXPECT_FALSE(blocked.removeKey(u"K"));
    EXPECT_FALSE(blocked.write(u"", makeValue(u"v", RegistryStore::TYPE_DWORD, RegistryStore::numberData(1, 4))));
}

// Each write reads the file, changes it and replaces it, so without the lock two processes could
// start from the same text and the later one would drop the other's value.
TEST_F(RegistryStoreTest, ConcurrentProcessesLoseNoValues) {
    constexpr int PROCESSES = 4;
    constexpr int VALUES = 25;
    pid_t children[PROCESSES];
    for (int p = 0; p < PROCESSES; ++p) {
        // Each child gets its own copy of the store object, so what they share is the file and its
        // lock.
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            // The &= still runs each write after one has failed. The child leaves through _exit,
            // which skips destructors and the rest of the test run, so it does not clean up
            // objects the parent still uses.
            bool ok = true;
            for (int i = 0; i < VALUES; ++i) {
                ok &= m_store.write(u"Shared", makeValue(toString(p) + u"-" + toString(i), RegistryStore::TYPE_DWORD,
                                                         RegistryStore::numberData(std::uint64_t(i), 4)));
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The exit status means something only after a normal exit, so that is tested first; a
        // child killed by a signal fails here too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Names join the process and value numbers, such as 2-17, so none collide and 4 times 25 gives
    // 100 values.
    EXPECT_EQ(m_store.values(u"Shared").size(), PROCESSES * VALUES);
}

TEST(RegistryStoreLocationTest, FollowsXdgConfigHomeElseHome) {
    // The pointer serves to tell an unset variable from an empty one. Its text is copied at once,
    // because a later setenv may make the pointed-to string invalid.
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string restoreConfig = savedConfig ? savedConfig : "";
    const char* savedHome = std::getenv("HOME");
    const std::string restoreHome = savedHome ? savedHome : "";

    ::setenv("XDG_CONFIG_HOME", "/cfg/данные", 1);
    EXPECT_EQ(RegistryStore::defaultFile(), FilePath(u"/cfg/данные/velmix/registry"));
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    // A relative path is ignored and the folder under HOME is used, just as when the variable is
    // not set at all.
    EXPECT_EQ(RegistryStore::defaultFile(), FilePath(u"/home/someone/.config/velmix/registry"));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(RegistryStore::defaultFile(), FilePath(u"/home/someone/.config/velmix/registry"));

    // The environment belongs to the whole process, so later tests would see these changes. The
    // checks above are EXPECT, not ASSERT, so a failed one still reaches this point; a variable
    // that was unset is unset again instead of being left empty.
    savedConfig ? ::setenv("XDG_CONFIG_HOME", restoreConfig.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    savedHome ? ::setenv("HOME", restoreHome.c_str(), 1) : ::unsetenv("HOME");
}

} // namespace
} // namespace Velmix
