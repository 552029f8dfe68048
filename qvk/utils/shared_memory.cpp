/*
 * Tracks named memories in one process-wide list, so that a view mapped once is handed out again
 * and names made here can be removed later. Creating a memory records it without a view, and
 * mapping fills the view in, or adds an entry for a memory made elsewhere. Unmapping ends the view
 * but keeps entries created here, because they still carry the duty to remove the name; killing
 * drops the entry altogether. One mutex guards the list and the key mode.
 */
#include "qvk/utils/shared_memory.h"

#include "qvk/core/id_generator.h"
#include "qvk/platform/process_spawn.h"
#include "qvk/platform/shared_memory.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <string>

namespace qvk::utils {

namespace {

// `view` is null while nothing is mapped. `mapped_size` is the length the platform reported and is
// what unmapping needs; `size` is the length asked for at creation and stays 0 for memories made
// elsewhere.
struct SharedMemoryEntry {
    int id = 0;
    std::string name;
    void* view = nullptr;
    std::size_t mapped_size = 0;
    // The process that made the name: a forked child inherits the entry but
    // must never remove its parent's name, at shmem_kill or at its exit.
    std::uint32_t creator = 0;
    bool created_here = false;
    std::uint32_t size = 0;

    // The process id is read at each call, so the same entry answers true in the creator and false
    // in a child forked from it.
    bool removes_name() const { return created_here && creator == platform::process_current_id(); }
};

// The names this process created are removed when it ends, like the mapping
// handles of other systems that vanish with their last process.
struct SharedMemoryList {
    std::mutex lock;
    std::list<SharedMemoryEntry> entries;
    std::string key_mode = "qvn";

    // Only names are removed here; the mappings themselves vanish with the process.
    ~SharedMemoryList() {
        for (const SharedMemoryEntry& entry : entries)
            if (entry.removes_name()) platform::shared_memory_unlink(entry.name.c_str());
    }

    // The caller holds `lock`, and keeps it for as long as it uses the iterator.
    std::list<SharedMemoryEntry>::iterator find(const char* name) {
        return std::find_if(entries.begin(), entries.end(),
                            [&](const SharedMemoryEntry& entry) { return entry.name == name; });
    }
};

SharedMemoryList& memories() {
    static SharedMemoryList list;
    return list;
}

// Clearing the view makes the next shmem_map create a new mapping instead of returning the old
// address.
void unmap(SharedMemoryEntry* entry) {
    platform::shared_memory_unmap(entry->view, entry->mapped_size);
    entry->view = nullptr;
    entry->mapped_size = 0;
}

} // namespace

bool shmem_create(const char* name, std::uint32_t size) {
    // The platform call decides whether the name is free; an entry is added only after it
    // succeeds, so a refused name never gets marked as created here.
    if (!platform::shared_memory_create(name, size)) return false;
    SharedMemoryList& list = memories();
    std::lock_guard<std::mutex> hold(list.lock);
    SharedMemoryEntry entry;
    entry.id = IdGenerator::get().gen_id();
    entry.name = name;
    entry.created_here = true;
    entry.creator = platform::process_current_id();
    entry.size = size;
    list.entries.push_back(std::move(entry));
    return true;
}

// This asks the system rather than the list, so memories of other processes are found too; the
// size is not looked at.
bool shmem_is_available(const char* name, std::uint32_t) {
    return platform::shared_memory_exists(name);
}

void* shmem_map(const char* name, std::uint32_t) {
    if (name == nullptr) return nullptr;
    SharedMemoryList& list = memories();
    std::lock_guard<std::mutex> hold(list.lock);
    auto it = list.find(name);
    // Mappings are not counted: two calls return the same address, and a single shmem_unmap ends
    // it for both.
    if (it != list.entries.end() && it->view != nullptr) return it->view;
    std::size_t mapped_size = 0;
    void* view = platform::shared_memory_map(name, &mapped_size);
    if (view == nullptr) return nullptr;
    // The entry is added only once the mapping exists, so a failed call leaves no trace in the
    // list.
    if (it == list.entries.end()) {
        SharedMemoryEntry entry;
        entry.id = IdGenerator::get().gen_id();
        entry.name = name;
        it = list.entries.insert(list.entries.end(), std::move(entry));
    }
    it->view = view;
    it->mapped_size = mapped_size;
    return view;
}

bool shmem_unmap(const char* name) {
    if (name == nullptr) return false;
    SharedMemoryList& list = memories();
    std::lock_guard<std::mutex> hold(list.lock);
    const auto it = list.find(name);
    if (it == list.entries.end()) return false;
    unmap(&*it);
    // An entry created here stays, without a view, so that shmem_kill or the process's end can
    // still remove its name.
    if (!it->created_here) list.entries.erase(it);
    return true;
}

bool shmem_kill(const char* name) {
    if (name == nullptr) return false;
    SharedMemoryList& list = memories();
    std::lock_guard<std::mutex> hold(list.lock);
    const auto it = list.find(name);
    if (it == list.entries.end()) return false;
    unmap(&*it);
    if (it->removes_name()) platform::shared_memory_unlink(it->name.c_str());
    // Erasing comes last because the unlink reads the name from the entry. A forked child loses
    // its entry here while the name stays.
    list.entries.erase(it);
    return true;
}

bool shmem_linux_set_key_mode(const char* mode) {
    if (mode == nullptr) return true;
    SharedMemoryList& list = memories();
    std::lock_guard<std::mutex> hold(list.lock);
    list.key_mode = mode;
    return true;
}

const char* shmem_linux_get_key_mode() {
    SharedMemoryList& list = memories();
    std::lock_guard<std::mutex> hold(list.lock);
    // The text belongs to the list, and a later shmem_linux_set_key_mode replaces it.
    return list.key_mode.c_str();
}

} // namespace qvk::utils
