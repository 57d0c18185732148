/*
 * Tests NSUserDefaults, a key-value store saved as JSON. Saving goes through writeFileAtomically,
 * creating the folder with mode 0700 and the file with mode 0600. A file that is corrupt, too
 * deep, too large or not a regular file is moved aside, and the store starts empty. A store held
 * by shared_ptr schedules its writes on the default queue, so tests wait for that queue to go idle
 * before the TempDir goes away; a store not held that way writes each change at once. A failing
 * save is reported on standard error once until a save works, and readRegularFile's status cases
 * are checked too.
 */
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSUserDefaults.h"
#include "tests/support/Fifo.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

using platform::NSUserDefaults;
using testing_support::TempDir;

namespace {
// Returns only the permission bits of p; if stat fails, st stays zeroed and the result is 0, which
// fails every mode check.
unsigned modeOf(const std::filesystem::path& p)
{
    struct stat st { };
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}
} // namespace

TEST(UserDefaults, ValuesSurviveARestartWithPrivateModes)
{
    TempDir dir;
    auto folder = dir.path() / "data";
    {
        // Held by shared_ptr, so changes are written later from the default queue; synchronize
        // forces the write now.
        auto d = std::make_shared<NSUserDefaults>(folder / "defaults.json");
        d->setObject("ABC", "ffWifiAPPServiceName");
        d->setFlag("hasEnabledGPS");
        // The key is set and then removed before saving, so the reopened store must not have
        // "temp".
        d->setObject("gone", "temp");
        d->removeObjectForKey("temp");
        ASSERT_TRUE(d->synchronize());
        // The write the changes scheduled must not outlive the folder.
        while (!platform::defaultQueueIsIdle())
            std::this_thread::yield();
    }
    NSUserDefaults again(folder / "defaults.json");
    EXPECT_EQ(again.stringForKey("ffWifiAPPServiceName"), "ABC");
    EXPECT_TRUE(again.flagIsSet("hasEnabledGPS"));
    EXPECT_FALSE(again.objectForKey("temp"));
    // The folder did not exist beforehand; the store created it with access for the owner only.
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "defaults.json"), 0600u);
}

TEST(UserDefaults, FlagCountsOnlyWhenValueEqualsKey)
{
    NSUserDefaults d("");
    // A flag counts only when the value stored under a key is the key string itself, which is what
    // setFlag writes; "yes" and the number 1 do not count.
    d.setObject("yes", "alertShowKey");
    EXPECT_FALSE(d.flagIsSet("alertShowKey"));
    d.setObject(1, "alertShowKey");
    EXPECT_FALSE(d.flagIsSet("alertShowKey"));
    // stringForKey gives nothing for a number value rather than converting it.
    EXPECT_FALSE(d.stringForKey("alertShowKey"));
    d.setFlag("alertShowKey");
    EXPECT_TRUE(d.flagIsSet("alertShowKey"));
}

TEST(UserDefaults, CorruptOrTruncatedFileIsMovedAsideAndStoreStartsEmpty)
{
    // The cases are an unclosed object, bytes that are not JSON, an array at the top instead of an
    // object, and an empty file.
    for (std::string bad :
         {std::string("{\"a\": \"b\""), std::string("\xff\xfe garbage"), std::string("[1,2]"), std::string()}) {
        TempDir dir;
        auto file = dir.path() / "defaults.json";
        std::ofstream(file) << bad;
        NSUserDefaults d(file);
        EXPECT_FALSE(d.objectForKey("a")) << bad;
        // movedAside is checked only for the non-empty cases; nothing here requires the empty file
        // to be moved aside.
        if (!bad.empty()) {
            ASSERT_TRUE(d.movedAside()) << bad;
            EXPECT_TRUE(std::filesystem::exists(*d.movedAside()));
        }
        d.setObject("v", "k");
        EXPECT_TRUE(d.synchronize());
        // A fresh store on the same path reads back what synchronize wrote, so the bad file no
        // longer stands in the way of saving.
        EXPECT_EQ(NSUserDefaults(file).stringForKey("k"), "v");
    }
}

TEST(UserDefaults, FilesTooDeepOrTooLargeCountAsCorrupt)
{
    // The brackets are balanced, so the text is well-formed JSON that counts as corrupt only
    // because of its depth.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        const char* what;
        std::string text;
        bool readable;
    };
    const std::vector<Case> cases = {
        {"100,000 levels deep", R"({"k":)" + deep + "}", false},
        {"over the size cap", R"({"k":")" + std::string(5 * 1024 * 1024, 'a') + R"("})", false},
        {"ordinary file", R"({"k":[[["nested but fine"]]],"name":"ABC"})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto file = dir.path() / "defaults.json";
        std::ofstream(file, std::ios::binary) << c.text;
        NSUserDefaults d(file);
        EXPECT_EQ(d.objectForKey("k").has_value(), c.readable);
        EXPECT_EQ(d.movedAside().has_value(), !c.readable);
        if (!c.readable) {
            // The moved-aside file keeps the size of what was written, so it was moved whole, not
            // truncated or rewritten.
            EXPECT_EQ(std::filesystem::file_size(*d.movedAside()), c.text.size());
        }
    }
}

TEST(UserDefaults, ValuesTooDeepToReadBackAreRefused)
{
    nlohmann::json deep = nlohmann::json::array();
    nlohmann::json* innermost = &deep;
    // Builds 100,000 nested arrays in memory, one level per step, by descending into the element
    // just pushed.
    for (int i = 0; i < 100000; ++i) {
        innermost->push_back(nlohmann::json::array());
        innermost = &innermost->back();
    }
    TempDir dir;
    auto file = dir.path() / "defaults.json";
    NSUserDefaults d(file);
    d.setObject(deep, "deep");
    d.setObject("kept", "other");
    // The value is refused when set: reading it back gives nothing, while the other key is stored
    // normally.
    EXPECT_FALSE(d.objectForKey("deep"));
    // Text that is not UTF-8 does not fail the write.
    d.setObject(std::string("\xff\xfe"), "bytes");
    ASSERT_TRUE(d.synchronize());
    NSUserDefaults again(file);
    EXPECT_EQ(again.stringForKey("other"), "kept");
    // Only presence is checked, not the bytes; the file stays readable, so nothing is moved aside.
    EXPECT_TRUE(again.stringForKey("bytes"));
    EXPECT_FALSE(again.movedAside());
}

TEST(UserDefaults, WriteInterruptedBeforeRenameLeavesOldFileWhole)
{
    TempDir dir;
    auto file = dir.path() / "defaults.json";
    ASSERT_TRUE(platform::writeFileAtomically(file, R"({"k":"old"})"));
    // The callback returning false stops the write before the rename, so the call fails and the
    // file must still hold the old content intact.
    EXPECT_FALSE(platform::writeFileAtomically(file, R"({"k":"new"})", 0600, [] { return false; }));
    NSUserDefaults d(file);
    EXPECT_EQ(d.stringForKey("k"), "old");
    EXPECT_FALSE(d.movedAside());
}

TEST(UserDefaults, SafeFromSeveralThreads)
{
    TempDir dir;
    auto d = std::make_shared<NSUserDefaults>(dir.path() / "defaults.json");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([d, t] {
            for (int i = 0; i < 200; ++i) {
                d->setObject(std::to_string(i), "k" + std::to_string(t));
                (void)d->stringForKey("k" + std::to_string((t + 1) % 4));
                if (i % 50 == 0)
                    d->synchronize();
            }
        });
    for (auto& th : threads)
        th.join();
    ASSERT_TRUE(d->synchronize());
    NSUserDefaults again(dir.path() / "defaults.json");
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(again.stringForKey("k" + std::to_string(t)), "199");
    // Waits for the writes scheduled on the default queue before the TempDir is removed.
    while (!platform::defaultQueueIsIdle())
        std::this_thread::yield();
}

TEST(RegularFileRead, OpensOnlyRegularFilesAndReadsNoMoreThanTheCap)
{
    using S = platform::RegularFileRead::Status;
    TempDir dir;
    const auto file = dir.path() / "file", big = dir.path() / "big", folder = dir.path() / "folder",
               fifo = dir.path() / "fifo", link = dir.path() / "link";
    // file holds exactly 10 bytes and big holds 11, so with a cap of 10 only big is TooLarge.
    std::ofstream(file) << "0123456789";
    std::ofstream(big) << std::string(11, 'x');
    std::filesystem::create_directory(folder);
    testing_support::makeFifo(fifo);
    std::filesystem::create_symlink(file, link);
    struct Case {
        std::filesystem::path path;
        S status;
    };
    const Case cases[] = {
        {file, S::Read},
        {link, S::Read},
        {big, S::TooLarge},
        {folder, S::NotRegular},
        {fifo, S::NotRegular},
        {"/dev/zero", S::NotRegular},
        {dir.path() / "none", S::Absent},
        {file / "below", S::Unreadable},
    };
    for (const auto& c : cases) {
        platform::RegularFileRead read;
        // Opening a fifo for reading can block until a writer appears, so each read runs under
        // endsWithoutAWriter, which checks that it finishes without one.
        EXPECT_TRUE(testing_support::endsWithoutAWriter(fifo, [&] { read = platform::readRegularFile(c.path, 10); }))
            << c.path;
        EXPECT_EQ(read.status, c.status) << c.path << ": " << read.why();
        // Only a successful read carries text; every refusal leaves it empty.
        EXPECT_EQ(read.text, c.status == S::Read ? "0123456789" : "") << c.path;
    }
    // readWholeFile also gives nothing for the fifo.
    EXPECT_FALSE(platform::readWholeFile(fifo));
}

TEST(UserDefaults, AFolderOrFifoInThePlaceOfTheFileIsMovedAsideAndSavingWorks)
{
    for (const char* kind : {"folder", "fifo"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        auto file = dir.path() / "defaults.json";
        if (std::string(kind) == "folder") {
            std::filesystem::create_directory(file);
            std::ofstream(file / "inside") << "kept";
        } else {
            testing_support::makeFifo(file);
        }
        // Not shared: every change is written at once, on this thread.
        std::unique_ptr<NSUserDefaults> d;
        // Opening the store where a fifo sits must not block, so the constructor runs under
        // endsWithoutAWriter.
        ASSERT_TRUE(testing_support::endsWithoutAWriter(file, [&] { d = std::make_unique<NSUserDefaults>(file); }));
        ASSERT_TRUE(d->movedAside());
        // The folder is moved aside whole, together with the file inside it, rather than deleted.
        EXPECT_EQ(std::filesystem::is_directory(*d->movedAside()), std::string(kind) == "folder");
        testing::internal::CaptureStderr();
        d->setObject("v", "k");
        // Saving into the freed place works at once, so nothing is printed.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(NSUserDefaults(file).stringForKey("k"), "v");
    }
}

TEST(UserDefaults, AFailingSaveIsToldOnStandardErrorOnceUntilASaveWorks)
{
    TempDir dir;
    auto file = dir.path() / "defaults.json";
    // The message names the path and the system's description of the error caused by a folder
    // standing in the way.
    const std::string told = "lingdu-wifi: cannot save the settings to " + file.string() + ": Is a directory\n";
    NSUserDefaults d(file); // not shared: every change is written at once
    // A folder put in the file's place after the start: the rename over it fails.
    std::filesystem::create_directory(file);
    testing::internal::CaptureStderr();
    d.setObject("1", "k");
    d.setObject("2", "k");
    // Two failing saves from the setObject calls and a third from synchronize print the message
    // only once.
    EXPECT_FALSE(d.synchronize());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), told);

    std::filesystem::remove(file);
    testing::internal::CaptureStderr();
    // A working save resets the reporting and prints nothing itself.
    EXPECT_TRUE(d.synchronize());
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    d.setObject("3", "k");
    // After that reset, the next failure prints the message again.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), told);
    std::filesystem::remove(file);
    EXPECT_TRUE(d.synchronize());
    // The value set while saving failed stayed in memory and is written by the later synchronize.
    EXPECT_EQ(NSUserDefaults(file).stringForKey("k"), "3");
}
