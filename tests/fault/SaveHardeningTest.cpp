// sonafex-list's saves and reads where a hostile or unlucky user would break
// them: a backup that is not one, other names for a library or for the
// output, who may open the file afterwards, read-only folders, pipes and
// endless devices, too little memory, long names and FAT.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>

#include "ChildRun.h"

namespace sonafex::fault {
namespace {

namespace fs = std::filesystem;
using testing::folderEntries;

// Three records of 256 bytes and the 4 bytes "part" make 772 bytes, a size the check test expects
// by number. Another fill gives bytes that can be told from the default bank where a test needs
// two different libraries.
std::string bank(char fill = 'o') {
  std::string bytes;
  for (int k = 0; k < 3; ++k) bytes += libraryRecord("Patch " + std::to_string(k), {k + 1}, fill);
  return bytes + "part";  // a trailing part-record, kept byte for byte
}

// Expected bytes after record 1 is renamed: the name, padded with spaces, replaces the first 10
// bytes and the length stays the same, so "Mine" is followed by six spaces. The name may have at
// most 10 characters; a longer one wraps the unsigned subtraction and the padding string throws.
std::string renamed(std::string bytes, const std::string& name) {
  return bytes.replace(0, 10, name + std::string(10 - name.size(), ' '));
}

// Fills in the folder for messages that quote full paths. The canonical path is used because the
// expected messages show the folder with its symbolic links resolved.
std::string placed(std::string text, const fs::path& folder) {
  // The search starts again from the front after each replacement and ends when no placeholder is
  // left, so the folder's own path must not contain "{dir}".
  for (std::string::size_type at; (at = text.find("{dir}")) != std::string::npos;)
    text.replace(at, 5, fs::canonical(folder).string());
  return text;
}

// The child runs inside the folder, so the library is given by its name relative to it. Nothing is
// checked here; callers look at the exit code themselves.
ChildResult renameFirst(const fs::path& folder, const std::string& library, const std::string& name) {
  return runSonafexList(ChildSetup({"rename", library, "1", name}, folder));
}

// Each case puts something unusable where the backup belongs and expects the save to stop before
// it changes anything: the same library bytes, and no entry added to or gone from the folder.
TEST(SaveHardening, SomethingInThePlaceOfTheBackupIsRefusedInWords) {
  const std::string start = "Cannot save \"{dir}/bank.lib\". Its backup \"{dir}/bank.lib.bak\" ";
  const std::string advice = "; move it aside or remove it, then save again.\n";
  const struct {
    const char* label;
    // A plain function pointer, so the lambdas below can capture nothing and get the path as their
    // argument. An ASSERT inside one leaves just that lambda, not the test.
    void (*make)(const fs::path&);
    bool unreadable;
    std::string words;
  } cases[] = {
      {"a folder", [](const fs::path& bak) { fs::create_directory(bak); }, false,
       "is a folder, not a copy of the library"},
      {"a named pipe", [](const fs::path& bak) { ASSERT_EQ(::mkfifo(bak.c_str(), 0644), 0); }, false,
       "is not a regular file"},
      {"a link to nothing", [](const fs::path& bak) { fs::create_symlink("gone.lib", bak); }, false,
       "is a symbolic link to nothing"},
      // Root reads any file; the fault layer refuses the open as the system would for a user.
      {"a file nobody may read", [](const fs::path& bak) { writeFile(bak, bank('b')); }, true,
       "cannot be read (Permission denied)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch work;
    writeFile(work / "bank.lib", bank());
    c.make(work / "bank.lib.bak");
    // Taken after make has run, so the odd backup is itself one of the entries that must still be
    // there.
    const auto before = folderEntries(work.path());
    ChildSetup setup({"rename", "bank.lib", "1", "Mine"}, work.path());
    // The pattern names the backup alone, so the library still opens and the refusal can only be
    // about the backup. A count of 0 makes the first matching open fail.
    if (c.unreadable) setup.environment = faultOn("bank.lib.bak", "open", 0, EACCES);
    const ChildResult run = runSonafexList(setup);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, placed(start + c.words + advice, work.path()));
    EXPECT_TRUE(readFile(work / "bank.lib") == bank());
    EXPECT_EQ(folderEntries(work.path()), before);
  }
}

// With a hard link, bank.lib and other.lib are one file under two names. A backup made as one more
// link to that file would share its bytes with other.lib, so the save has to copy them instead.
TEST(SaveHardening, ALibraryWithOtherNamesGetsABackupOfItsOwn) {
  Scratch work;
  writeFile(work / "bank.lib", bank());
  fs::create_hard_link(work / "bank.lib", work / "other.lib");
  ASSERT_EQ(renameFirst(work.path(), "bank.lib", "Mine").exitCode, 0);
  EXPECT_TRUE(readFile(work / "bank.lib") == renamed(bank(), "Mine"));
  // The other name keeps the old bytes, as any save by renaming leaves it.
  EXPECT_TRUE(readFile(work / "other.lib") == bank());
  // A write through the other name afterwards must not reach the backup.
  writeFile(work / "other.lib", bank('x'));
  // The default fill is expected here although other.lib now holds the 'x' bytes; a backup linked
  // to the same file would show those.
  EXPECT_TRUE(readFile(work / "bank.lib.bak") == bank());
}

// The output and the input have unlike names in different folders and are still one file, which
// comparing paths cannot reveal. The refusal ends with 2, where the failed saves in these tests
// end with 1.
TEST(SaveHardening, TheOutputIsNeverAnInputUnderAnyName) {
  Scratch work;
  fs::create_directory(work / "music");
  writeFile(work / "music/bank.lib", bank());
  fs::create_hard_link(work / "music/bank.lib", work / "notes.txt");
  const ChildResult run = runSonafexList(ChildSetup({"catalog", "-o", "notes.txt", "music"}, work.path()));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("sonafex-list: the output file \"notes.txt\" is one of the inputs (\"music/bank.lib\") and "
                         "would be emptied\n"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(readFile(work / "music/bank.lib") == bank());
  EXPECT_EQ(folderEntries(work.path()), (std::set<std::string>{"music", "notes.txt"}));
}

// The very first write to the new file fails. The old catalogue can only survive if the rows go to
// a separate file that takes its place once complete, and the listing at the end shows that this
// file was removed again.
TEST(SaveHardening, AnOutputThatCannotBeFinishedLeavesTheOldOneWhole) {
  Scratch work;
  writeFile(work / "bank.lib", bank());
  writeFile(work / "all.csv", "last week's catalogue");
  writeFile(work / "d20sem.hru", "Bass\r\n");
  ChildSetup setup({"catalog", "--format", "csv", "-o", "all.csv", "bank.lib"}, work.path());
  setup.environment = faultOn(".sonafex-*", "write", 0, ENOSPC);
  const ChildResult run = runSonafexList(setup);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, placed("sonafex-list: Cannot save \"{dir}/all.csv\". No space left on device.\n", work.path()));
  EXPECT_EQ(readFile(work / "all.csv"), "last week's catalogue");
  EXPECT_EQ(folderEntries(work.path()), (std::set<std::string>{"all.csv", "bank.lib", "d20sem.hru"}));
}

// A raw POSIX access list: the owner may read and write, user 65534 nothing,
// group 4242 read and write, others read.
std::string accessList() {
  std::string list;
  // Lowest byte first, as the kernel reads the list: 2 becomes 02 00 00 00.
  const auto put32 = [&](std::uint32_t value) {
    for (int k = 0; k < 4; ++k) list += static_cast<char>((value >> (8 * k)) & 0xFF);
  };
  // One entry takes 8 bytes: tag, permissions and id. For group 4242, which is 0x1092, they are 08
  // 00 06 00 92 10 00 00. With the version in front, the six entries make a list of 52 bytes.
  const auto entry = [&](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
    list += static_cast<char>(tag & 0xFF);
    list += static_cast<char>(tag >> 8);
    list += static_cast<char>(permissions & 0xFF);
    list += static_cast<char>(permissions >> 8);
    put32(id);
  };
  put32(2);  // the format's version
  // The kernel wants the entries in this order: owner, named users, owning group, named groups,
  // mask, others. Entries that name nobody carry the id 0xFFFFFFFF. While a list is set, the mask
  // stands in the mode's group bits, so owner 6, mask 6 and others 4 read as 0664, the very mode
  // the test case sets and later compares.
  entry(0x01, 6, 0xFFFFFFFF);
  entry(0x02, 0, 65534);
  entry(0x04, 4, 0xFFFFFFFF);
  entry(0x08, 6, 4242);
  entry(0x10, 6, 0xFFFFFFFF);
  entry(0x20, 4, 0xFFFFFFFF);
  return list;
}

// Returns the raw value with its explicit size, since an access list contains zero bytes. Any
// failure gives "(none)", be it a missing attribute or a value over 256 bytes; the 52-byte list
// fits well within that.
std::string attribute(const fs::path& path, const char* name) {
  char value[256];
  const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(size));
}

// A save by renaming puts a new file under the library's name, so mode, group, access list and
// user attributes must be carried over to it. Each case sets some of them, saves once and
// compares.
TEST(SaveHardening, WhoMayOpenTheLibraryStaysAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand out owners, groups and setuid bits";
  const struct {
    const char* label;
    mode_t mode;
    gid_t group;
    bool asGroupMember;  // saved by another user who belongs to the file's group
    bool withAttributes;
  } cases[] = {
      {"setuid, saved by root", 04755, 0, false, false},
      {"setgid, saved by root", 02755, 0, false, false},
      {"shared group, saved by a member", 0664, 4242, true, false},
      {"access list and a user attribute", 0664, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch work;
    const fs::path library = work / "bank.lib";
    writeFile(library, bank());
    // The owner and group come first because chown can clear the setuid and setgid bits; the chmod
    // after it sets them for good.
    ASSERT_EQ(::chown(library.c_str(), 0, c.group), 0);
    ASSERT_EQ(::chmod(library.c_str(), c.mode), 0);
    // This case stands last in the table for a reason: GTEST_SKIP returns from the whole test, so
    // on a file system without these attributes the cases before it have already run.
    if (c.withAttributes) {
      const std::string list = accessList();
      if (::setxattr(library.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0 ||
          ::setxattr(library.c_str(), "user.origin", "sampler", 7, 0) != 0)
        GTEST_SKIP() << "the scratch folder's file system keeps no access lists or user attributes";
    }
    // Without a list this is "(none)", so the comparisons after the save also catch a list that
    // appears from nowhere.
    const std::string listBefore = attribute(library, "system.posix_acl_access");
    ChildSetup setup({"rename", "bank.lib", "1", "Mine"}, work.path());
    // Declared outside the branch so that the folder with the program's copy outlives the child's
    // run.
    const Scratch programFolder;
    if (c.asGroupMember) {
      // The user's own group is 65534, and 4242 is a supplementary one. It opens the library
      // through the group bits of 0664, and membership is what allows an ordinary user to give the
      // new file that group.
      setup.user = std::make_pair(uid_t{65534}, gid_t{65534});
      setup.groups = {4242};
      setup.program = reachableCopy(programFolder.path());
    }
    const ChildResult run = runSonafexList(setup);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat after {};
    ASSERT_EQ(::stat(library.c_str(), &after), 0);
    // The mask drops the file type and keeps the permission bits together with setuid, setgid and
    // sticky.
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_gid, c.group);
    // The owner becomes the saver for users other than root.
    EXPECT_EQ(after.st_uid, c.asGroupMember ? 65534u : 0u);
    EXPECT_EQ(attribute(library, "system.posix_acl_access"), listBefore);
    EXPECT_EQ(attribute(library, "user.origin"), c.withAttributes ? "sampler" : "(none)");
    // The backup is the old file as it was.
    EXPECT_EQ(attribute(work / "bank.lib.bak", "system.posix_acl_access"), listBefore);
    EXPECT_TRUE(readFile(work / "bank.lib.bak") == bank());
  }
}

// The library itself is open to everybody with 0666, so the refusal can come only from its folder.
// Permission bits do not normally stop root, which means root's case passes only if the program
// respects them by itself.
TEST(SaveHardening, AReadOnlyFolderIsLeftAloneByEveryone) {
  const struct {
    const char* label;
    bool asRoot;
  } cases[] = {{"root", true}, {"a user", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to be root and another user";
    Scratch work;
    fs::create_directory(work / "ro");
    writeFile(work / "ro/bank.lib", bank());
    ::chmod((work / "ro/bank.lib").c_str(), 0666);
    ::chmod((work / "ro").c_str(), 0555);
    ChildSetup setup({"rename", "ro/bank.lib", "1", "Mine"}, work.path());
    const Scratch programFolder;
    if (!c.asRoot) {
      setup.user = std::make_pair(uid_t{65534}, gid_t{65534});
      setup.program = reachableCopy(programFolder.path());
    }
    const ChildResult run = runSonafexList(setup);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, placed("Cannot save \"{dir}/ro/bank.lib\". Its folder \"{dir}/ro\" cannot be written "
                              "(Permission denied).\n",
                              work.path()));
    EXPECT_TRUE(readFile(work / "ro/bank.lib") == bank());
    // Neither a backup nor a half-made new file may be left in the folder.
    EXPECT_EQ(folderEntries(work / "ro"), (std::set<std::string>{"bank.lib"}));
  }
}

// Opening a pipe that has no writer blocks, and a read of /dev/zero reaches no end, so the file's
// kind must be found out before its contents are asked for.
TEST(SaveHardening, OnlyRegularFilesAreRead) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string err;  // found in standard error
  } cases[] = {
      {"check of a pipe", {"check", "p.lib"}, "\"{dir}/p.lib\". It is not a regular file."},
      {"catalog of a pipe", {"catalog", "p.lib"}, "\"{dir}/p.lib\". It is not a regular file."},
      {"twins of a pipe", {"twins", "p.lib"}, "\"{dir}/p.lib\". It is not a regular file."},
      {"usage of a pipe", {"usage", "p.lib"}, "\"{dir}/p.lib\". It is not a regular file."},
      {"library of a pipe", {"library", "p.lib"}, "Cannot open file \"{dir}/p.lib\". It is not a regular file.\n"},
      {"a pipe met in a walk", {"catalog", "."}, "\"{dir}/p.lib\". It is not a regular file."},
      {"rename of a pipe", {"rename", "p.lib", "1", "X"}, "Cannot save \"{dir}/p.lib\". It is not a regular file.\n"},
      {"library of an endless device", {"library", "/dev/zero"}, "\"/dev/zero\". It is not a regular file.\n"},
      {"an endless device as the names", {"catalog", "--names", "/dev/zero", "bank.lib"},
       "\"/dev/zero\". It is not a regular file."},
      {"build from an endless device", {"build", "-o", "all.lib", "/dev/zero"}, "\"/dev/zero\". It is not a regular file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch work;
    writeFile(work / "bank.lib", bank());
    ASSERT_EQ(::mkfifo((work / "p.lib").c_str(), 0644), 0);
    const ChildResult run = runSonafexList(ChildSetup(c.args, work.path()));
    // A program that waits on the pipe or keeps reading the device shows up here as a timeout.
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(placed(c.err, work.path())), std::string::npos) << run.err;
    // Nothing read forever into an export.
    EXPECT_FALSE(fs::exists(work / "spisok.lbr") && fs::file_size(work / "spisok.lbr") > 0);
    // A save that renamed a new file over the pipe would have left a regular file in its place.
    EXPECT_TRUE(fs::is_fifo(work / "p.lib"));
  }
}

// Running out of memory has to end as an ordinary failure: no signal, exit code 1, one sentence,
// and no all.lib or unfinished new file in the folder.
TEST(SaveHardening, TooLittleMemoryIsAMessageNotACrash) {
  if (SONAFEX_SANITIZED) GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
  Scratch work;
  // A gigabyte of patches that take no disk space: four million records of zeros.
  {
    std::ofstream(work / "huge.lib").close();
    // Extending an empty file leaves a hole that reads as zeros. 2^30 bytes are 4,194,304 records
    // of 256 bytes.
    fs::resize_file(work / "huge.lib", std::uintmax_t{1} << 30);
  }
  writeFile(work / "d20sem.hru", "Bass\r\n");
  ChildSetup setup({"build", "-o", "all.lib", "huge.lib"}, work.path());
  // 96 MiB, less than a tenth of the library's size, so the file cannot be held in memory whole.
  setup.addressSpaceLimit = rlim_t{96} << 20;
  const ChildResult run = runSonafexList(setup);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "sonafex-list: out of memory; the action was not finished\n");
  EXPECT_EQ(folderEntries(work.path()), (std::set<std::string>{"d20sem.hru", "huge.lib"}));
}

TEST(SaveHardening, ALibraryNamedNearTheLimitCanBeSaved) {
  Scratch work;
  // 242 letters and ".lib" make 246 bytes, and the backup's name has 250. Linux file systems
  // usually allow 255, which leaves little room for a new file named after the library with a
  // longer ending.
  const std::string name = std::string(250 - 4 - 4, 'n') + ".lib";  // its .bak is 254 bytes long
  writeFile(work / name, bank());
  const ChildResult run = renameFirst(work.path(), name, "Mine");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(readFile(work / name) == renamed(bank(), "Mine"));
  EXPECT_TRUE(readFile(work / (name + ".bak")) == bank());
}

// The library is complete before the report about it fails. The exit code still tells of the
// failure, and the message adds that the file exists, so that nobody takes it for missing.
TEST(SaveHardening, ALibraryBuiltIsSaidToBeWrittenWhenOnlyStandardOutputFailed) {
  Scratch work;
  writeFile(work / "bank.lib", bank());
  writeFile(work / "d20sem.hru", "Bass\r\n");
  ChildSetup setup({"build", "-o", "all.lib", "bank.lib"}, work.path());
  setup.brokenStandardOutput = true;
  const ChildResult run = runSonafexList(setup);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "sonafex-list: cannot write to standard output: Broken pipe; \"all.lib\" was written all the same\n");
  // A build takes whole records only: 768 of the 772 bytes, without the trailing "part" that a
  // rename keeps.
  EXPECT_TRUE(readFile(work / "all.lib") == bank().substr(0, 3 * 256));
}

// The file name holds a real line break and a real backslash. The break is printed as \n and the
// backslash is doubled, so the finding stays on one line and the two cannot be confused.
TEST(SaveHardening, CheckWritesOneFindingALineWhateverTheFileName) {
  Scratch work;
  fs::create_directory(work / "music");
  writeFile(work / "d20sem.hru", "Bass\r\nPad\r\nLead\r\n");
  writeFile(work / "music/two\nlines\\.lib", bank());  // ends in a part-record: one finding
  const ChildResult run = runSonafexList(ChildSetup({"check", "music"}, work.path()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "music/two\\nlines\\\\.lib: the 4 bytes after the last whole record are ignored (772 bytes is not "
                     "a multiple of 256)\n");
}

// Mounts a fresh FAT image through FUSE at mountPoint for its lifetime.
class FatMount {
 public:
  // Failure of mkfs.fat or of the mount does not throw; it leaves mounted() false, which the tests
  // turn into a skip. The image has 4096 blocks of 1 KiB, 4 MiB in all. Both paths stand in single
  // quotes in the shell commands, so they must not contain one.
  FatMount(const fs::path& image, const fs::path& mountPoint) : image_(image), mountPoint_(mountPoint) {
    fs::create_directory(mountPoint);
    const std::string made = "mkfs.fat -C '" + image.string() + "' 4096 >/dev/null 2>&1";
    mounted_ = std::system(made.c_str()) == 0 && mount("rw+");
  }
  // Declare the object after the Scratch that holds the mount point: it is then destroyed first,
  // and the folder is no longer mounted when its turn comes.
  ~FatMount() { unmount(); }
  bool mounted() const { return mounted_; }
  /// The same image again, read-only.
  bool remountReadOnly() {
    // Files written before the call stay in the image and can be read after it. If the second
    // mount fails, the flag is false and the destructor has nothing left to undo.
    unmount();
    return mounted_ = mount("ro");
  }

 private:
  bool mount(const std::string& mode) {
    const std::string command =
        "fusefat -o " + mode + " '" + image_.string() + "' '" + mountPoint_.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }
  // Tries the three commands in turn until one succeeds, as systems differ in which they have. The
  // flag is cleared whatever the result, so a second call does nothing.
  void unmount() {
    const std::string at = "'" + mountPoint_.string() + "'";
    if (mounted_)
      (void)std::system(("fusermount3 -u " + at + " 2>/dev/null || fusermount -u " + at + " 2>/dev/null || umount " + at)
                            .c_str());
    mounted_ = false;
  }

  fs::path image_;
  fs::path mountPoint_;
  // Tells whether there is a mount to undo; the constructor and remountReadOnly set it, unmount
  // clears it.
  bool mounted_ = false;
};

TEST(SaveHardening, AReadOnlyMountIsCalledSo) {
  Scratch work;
  FatMount fat(work / "fat.img", work / "stick");
  if (!fat.mounted()) GTEST_SKIP() << "no FAT through FUSE here (mkfs.fat, fusefat, /dev/fuse)";
  writeFile(work / "stick/BANK.LIB", bank());
  ASSERT_TRUE(fat.remountReadOnly());
  // Both ways of writing are tried, a save over an existing library and a new output file, and
  // both must give the system's own reason.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"rename", "BANK.LIB", "1", "X"}, std::vector<std::string>{"build", "-o", "NEW.LIB", "BANK.LIB"}}) {
    const ChildResult run = runSonafexList(ChildSetup(args, work / "stick"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("\". Read-only file system.\n"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(readFile(work / "stick/BANK.LIB") == bank());
}

// FAT folds letter case, and fusefat gives each spelling of a name an inode
// number of its own: two spellings are still one file, for an arranging
// action's libraries and for an output and its inputs.
TEST(SaveHardening, OnFatTwoSpellingsOfANameAreOneFile) {
  Scratch work;
  FatMount fat(work / "fat.img", work / "stick");
  if (!fat.mounted()) GTEST_SKIP() << "no FAT through FUSE here (mkfs.fat, fusefat, /dev/fuse)";
  const fs::path stick = work / "stick";
  writeFile(stick / "A.LIB", bank());
  ChildSetup setup({"move", "A.LIB", "1", "a.lib"}, stick);
  // Taken for two libraries, the one file would be saved twice, each time from its old contents,
  // and the later save would undo the earlier one.
  const ChildResult moved = runSonafexList(setup);
  EXPECT_EQ(moved.exitCode, 0) << moved.err;
  // Patch 1 went to the end of the one library; nothing was lost.
  const std::string before = bank();
  // Bytes 256 to 767 are records 2 and 3, bytes 0 to 255 the moved record 1, and the part-record
  // stays at the very end.
  EXPECT_TRUE(readFile(stick / "A.LIB") == before.substr(256, 512) + before.substr(0, 256) + "part");
  writeFile(stick / "IN.TXT", bank());
  // The output differs from the input in letter case alone. Treating it as a new file would
  // replace the library with its own catalogue.
  setup.arguments = {"catalog", "-o", "in.txt", "IN.TXT"};
  const ChildResult listed = runSonafexList(setup);
  EXPECT_EQ(listed.exitCode, 2);
  EXPECT_NE(listed.err.find("is one of the inputs"), std::string::npos) << listed.err;
  EXPECT_TRUE(readFile(stick / "IN.TXT") == bank());
}

TEST(SaveHardening, OnFatTheSaveDoesWithoutWhatFatLacks) {
  // The same saves run on a real FAT mount and then with its refusals imitated, so the behaviour
  // is tested even where FUSE is missing. That is why a failed mount continues the loop instead of
  // skipping the test.
  for (const bool throughFuse : {true, false}) {
    SCOPED_TRACE(throughFuse ? "FAT through FUSE" : "FAT's refusals from the fault layer");
    Scratch work;
    // Stays empty in the imitated round. Declared after the scratch folder so that the mount is
    // gone before the folder is.
    std::optional<FatMount> fat;
    fs::path folder = work.path();
    ChildSetup setup({}, folder);
    if (throughFuse) {
      fat.emplace(work / "fat.img", work / "stick");
      if (!fat->mounted()) {
        std::cout << "[ SKIPPED  ] no FAT through FUSE here (mkfs.fat, fusefat, /dev/fuse); the fault layer stands in\n";
        continue;
      }
      folder = work / "stick";
    } else {
      // A sanitized program wants its runtime first among the libraries; the
      // shim only passes calls on, so the order does not matter here.
      const char* asan = std::getenv("ASAN_OPTIONS");
      // Options already in ASAN_OPTIONS are kept and the new one follows them: "a=1" becomes
      // "a=1:verify_asan_link_order=0".
      setup.environment = {{"LD_PRELOAD", SONAFEX_IO_FAULTS_PATH},
                           {"SONAFEX_FAULT_FAT", "1"},
                           {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
    }
    setup.workingDirectory = folder;
    writeFile(folder / "BANK.LIB", bank());
    // Two saves in a row are needed: the first finds no backup and makes one, the second finds
    // that backup in place and must not overwrite it. The original, "Mine" and "Again" then each
    // survive in a file of their own.
    for (const std::string name : {"Mine", "Again"}) {
      setup.arguments = {"rename", "BANK.LIB", "1", name};
      const ChildResult run = runSonafexList(setup);
      ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    EXPECT_TRUE(readFile(folder / "BANK.LIB") == renamed(bank(), "Again"));
    // A copied backup: the first original, whole.
    EXPECT_TRUE(readFile(folder / "BANK.LIB.bak") == bank());
    // FAT keeps no record of what Sonafex last wrote, so the bytes the
    // second save replaced are kept too.
    EXPECT_TRUE(readFile(folder / "BANK.LIB.1.bak") == renamed(bank(), "Mine"));
    setup.arguments = {"build", "-o", "NEW.LIB", "BANK.LIB"};
    const ChildResult built = runSonafexList(setup);
    EXPECT_EQ(built.exitCode, 0) << built.err;
    EXPECT_TRUE(readFile(folder / "NEW.LIB") == renamed(bank(), "Again").substr(0, 3 * 256));
    // A refusal still changes nothing.
    setup.arguments = {"rename", "BANK.LIB", "9", "X"};
    // The library has three records, so there is no record 9 to rename.
    EXPECT_EQ(runSonafexList(setup).exitCode, 1);
    // The complete list also proves that no new file was left under its temporary name by any of
    // the four runs.
    EXPECT_EQ(folderEntries(folder), (std::set<std::string>{"BANK.LIB", "BANK.LIB.bak", "BANK.LIB.1.bak", "NEW.LIB"}));
  }
}

}  // namespace
}  // namespace sonafex::fault
