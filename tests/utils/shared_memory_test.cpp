/*
 * Checks named shared memory from inside the process, from a peer's side and across fork. Create
 * makes a name, map gives the one view this process has of it, unmap drops the view, and kill
 * gives the entry up. What kill and process end do to the name depends on ownership: it is removed
 * only by the process that created it. The tests look into /dev/shm and use raw POSIX calls to see
 * the system's state apart from the library's answers.
 */
#include "qvk/utils/shared_memory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Names unique to this run: several builds test on one machine at once.
std::string unique_name(const char* tag) {
    // The process id makes the name unique. Tests that fork must build it before the fork, as the
    // child would get another one.
    return std::string("qvk_test_") + tag + "_" + std::to_string(getpid());
}

// Asks the file system directly, since shm_open keeps its objects there on Linux, so the library's
// own list has no part in the answer.
bool exists_in_dev_shm(const std::string& name) {
    struct stat info {};
    return stat(("/dev/shm/" + name).c_str(), &info) == 0;
}

TEST(SharedMemory, CreateGivesZeroedPrivateMemoryThatMapsOnce) {
    const std::string name = unique_name("create");
    ASSERT_TRUE(qvk::utils::shmem_create(name.c_str(), 4096));
    struct stat info {};
    ASSERT_EQ(stat(("/dev/shm/" + name).c_str(), &info), 0);
    // Readable and writable by the owner alone, so other users cannot open the memory.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 4096);

    auto* view = static_cast<unsigned char*>(qvk::utils::shmem_map(name.c_str(), 0));
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(view[i], 0) << i;
    // A second map returns the existing view instead of adding one, so a single unmap is enough.
    EXPECT_EQ(qvk::utils::shmem_map(name.c_str(), 0), view); // mapped once
    // A mark that has to survive the unmap: dropping the view must not drop the memory or its
    // name.
    view[10] = 42;
    EXPECT_TRUE(qvk::utils::shmem_unmap(name.c_str()));
    auto* again = static_cast<unsigned char*>(qvk::utils::shmem_map(name.c_str(), 0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again[10], 42);
    EXPECT_TRUE(qvk::utils::shmem_is_available(name.c_str(), 0));
    EXPECT_TRUE(qvk::utils::shmem_kill(name.c_str()));
    EXPECT_FALSE(exists_in_dev_shm(name)); // ours: removed
    EXPECT_FALSE(qvk::utils::shmem_is_available(name.c_str(), 0));
    // After the kill the name is unknown, so a second kill and an unmap both report false.
    EXPECT_FALSE(qvk::utils::shmem_kill(name.c_str()));
    EXPECT_FALSE(qvk::utils::shmem_unmap(name.c_str()));
}

TEST(SharedMemory, ExistingNameIsFalseAndKeepsItsBytesAndMode) {
    const std::string name = unique_name("foreign");
    // Plays a peer that made the name first. POSIX names start with a slash, which the library's
    // callers leave out. O_EXCL makes the call fail if the name is already there.
    const int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0640);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 16), 0);
    ASSERT_EQ(pwrite(fd, "peer's bytes", 12, 0), 12);
    // The umask may have taken bits from the mode passed to shm_open, so it is set again to be
    // exact.
    fchmod(fd, 0640);

    // The size asked for is far from 16, so a create that resized the existing object would be
    // caught below.
    EXPECT_FALSE(qvk::utils::shmem_create(name.c_str(), 1 << 20));
    struct stat info {};
    ASSERT_EQ(fstat(fd, &info), 0);
    EXPECT_EQ(info.st_size, 16);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    char bytes[12] = {};
    ASSERT_EQ(pread(fd, bytes, 12, 0), 12);
    EXPECT_EQ(std::string(bytes, 12), "peer's bytes");

    // Mapped by us: an entry that unmap forgets again; kill never removes a peer's name.
    auto* view = static_cast<char*>(qvk::utils::shmem_map(name.c_str(), 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string(view, 12), "peer's bytes");
    EXPECT_TRUE(qvk::utils::shmem_unmap(name.c_str()));
    // Unlike a name created here, a peer's name is forgotten with its view, so the second unmap
    // finds nothing.
    EXPECT_FALSE(qvk::utils::shmem_unmap(name.c_str()));
    ASSERT_NE(qvk::utils::shmem_map(name.c_str(), 0), nullptr);
    // Kill succeeds because it ends our use of the memory, while the name stays for its owner.
    EXPECT_TRUE(qvk::utils::shmem_kill(name.c_str()));
    EXPECT_TRUE(exists_in_dev_shm(name));
    close(fd);
    // The library leaves this name alone, so the test has to remove it itself.
    shm_unlink(("/" + name).c_str());
}

TEST(SharedMemory, ForkedChildSeesAndWritesTheSameBytes) {
    const std::string name = unique_name("fork");
    ASSERT_TRUE(qvk::utils::shmem_create(name.c_str(), 64));
    auto* view = static_cast<char*>(qvk::utils::shmem_map(name.c_str(), 0));
    ASSERT_NE(view, nullptr);
    std::strcpy(view, "from parent");
    // The object is created, mapped and filled before the fork, so the child finds the text at
    // once and no signalling is needed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A fresh mapping by name, as an unrelated process would make.
        const int fd = shm_open(("/" + name).c_str(), O_RDWR, 0);
        // Each step has its own exit code, which tells the parent where the child failed;
        // assertions in the child would not reach the parent's result.
        if (fd < 0) _exit(10);
        auto* mine = static_cast<char*>(mmap(nullptr, 64, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        if (mine == MAP_FAILED) _exit(11);
        if (std::strcmp(mine, "from parent") != 0) _exit(12);
        // The second half of the 64 bytes, so the parent's text is not overwritten.
        std::strcpy(mine + 32, "from child");
        // _exit skips the destructors and exit handlers inherited from the parent, so the child
        // does no cleanup of its own.
        _exit(0);
    }
    int status = -1;
    // Waiting also orders the accesses: the child has finished writing before the parent reads.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_STREQ(view + 32, "from child");
    EXPECT_TRUE(qvk::utils::shmem_kill(name.c_str()));
}

TEST(SharedMemory, CreatedNamesAreRemovedWhenTheProcessEnds) {
    const std::string name = unique_name("exit");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child creates the name itself and is therefore its owner. It never kills it, so the
        // removal has to come from the cleanup at exit.
        const bool made = qvk::utils::shmem_create(name.c_str(), 32);
        // Checked before the exit; otherwise a create that made nothing would look like a
        // successful cleanup.
        const bool seen = exists_in_dev_shm(name);
        std::exit(made && seen ? 0 : 1); // exit, not _exit: the process ends normally
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(exists_in_dev_shm(name));
}

TEST(SharedMemory, ForkedChildrenNeverRemoveTheParentsName) {
    const std::string name = unique_name("inherit");
    ASSERT_TRUE(qvk::utils::shmem_create(name.c_str(), 32));
    auto* view = static_cast<char*>(qvk::utils::shmem_map(name.c_str(), 0));
    ASSERT_NE(view, nullptr);
    std::strcpy(view, "parent's bytes");

    // One child ends normally (the list's destructor runs), the other kills
    // its inherited entry first; both must leave the name to the parent.
    const bool kill_first[] = {false, true};
    for (const bool kill : kill_first) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The kill must report success for the inherited entry, and code 2 tells its failure
            // from others.
            if (kill && !qvk::utils::shmem_kill(name.c_str())) std::exit(2);
            std::exit(0); // exit, not _exit: static destructors run
        }
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << kill;
        EXPECT_TRUE(exists_in_dev_shm(name)) << kill;
    }

    // Drops the old view and maps by name again. The old view would show the bytes even if the
    // name were gone, so a new mapping is the real proof.
    ASSERT_TRUE(qvk::utils::shmem_unmap(name.c_str()));
    auto* again = static_cast<char*>(qvk::utils::shmem_map(name.c_str(), 0));
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again, "parent's bytes");
    EXPECT_TRUE(qvk::utils::shmem_kill(name.c_str()));
    EXPECT_FALSE(exists_in_dev_shm(name));
}

TEST(SharedMemory, BadNamesAndSizesAreRefused) {
    EXPECT_FALSE(qvk::utils::shmem_create(nullptr, 16));
    EXPECT_FALSE(qvk::utils::shmem_create("", 16));
    // A slash would lead out of the flat name space of shared memory, so names that contain one
    // are refused.
    EXPECT_FALSE(qvk::utils::shmem_create("a/b", 16));
    EXPECT_FALSE(qvk::utils::shmem_create("../etc", 16));
    EXPECT_FALSE(qvk::utils::shmem_create(unique_name("zero").c_str(), 0));
    // A refused size must not leave an empty object behind under the name.
    EXPECT_FALSE(exists_in_dev_shm(unique_name("zero")));
    EXPECT_FALSE(qvk::utils::shmem_is_available(nullptr, 0));
    EXPECT_EQ(qvk::utils::shmem_map(nullptr, 0), nullptr);
    EXPECT_EQ(qvk::utils::shmem_map(unique_name("missing").c_str(), 0), nullptr);
    EXPECT_FALSE(qvk::utils::shmem_unmap(nullptr));
    EXPECT_FALSE(qvk::utils::shmem_kill(nullptr));
}

TEST(SharedMemory, KeyModeIsStoredAndNullKeepsIt) {
    // The default can be seen only before something else is stored, so this check has to come
    // before "other" is set.
    EXPECT_STREQ(qvk::utils::shmem_linux_get_key_mode(), "qvn");
    // Null reports success and changes nothing.
    EXPECT_TRUE(qvk::utils::shmem_linux_set_key_mode(nullptr));
    EXPECT_STREQ(qvk::utils::shmem_linux_get_key_mode(), "qvn");
    // The text is taken as it is, without a check against known modes, and it stays set after this
    // test.
    EXPECT_TRUE(qvk::utils::shmem_linux_set_key_mode("other"));
    EXPECT_STREQ(qvk::utils::shmem_linux_get_key_mode(), "other");
}

} // namespace
