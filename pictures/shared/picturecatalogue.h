#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace rt {
class Picture;
}

namespace pictures {

// One named picture of a program: the number of its picture resource, the
// entry whose picture is drawn into its mask when it is first loaded (empty:
// none), and the size the art is drawn at and the callers rely on.
struct CatalogueEntry {
    std::string_view name;
    int resource = 0;
    std::string_view mask;
    int width = 0;
    int height = 0;
};

// The index of `name` in `entries`; a name that is not there fails to compile
// when used in a constant expression.
template <std::size_t N>
consteval std::size_t IndexOf(const CatalogueEntry (&entries)[N], std::string_view name)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (entries[i].name == name)
            return i;
    }
    throw "no catalogue entry of that name";
}

// The loaded pictures of one program's catalogue: one slot per entry, empty
// at start. Get(i) reads entry i's picture resource from the application's
// resources on first use, draws its mask entry's picture into its mask once,
// and from then on hands out that same shared object, whatever callers have
// drawn into it since. A slot is filled only by its own entry and emptied
// only by Release. There is no lock: the program's threads are cooperative
// and Get never yields.
class PictureCatalogue final {
public:
    // `entries` must outlive the catalogue; every mask name must be an entry.
    explicit PictureCatalogue(std::span<const CatalogueEntry> entries);
    ~PictureCatalogue();
    PictureCatalogue(const PictureCatalogue&) = delete;
    PictureCatalogue& operator=(const PictureCatalogue&) = delete;

    std::span<const CatalogueEntry> Entries() const { return m_entries; }

    // Entry `index`'s shared picture; nullptr when its resource is missing
    // (the next call asks the resources again). Raises NilObjectException when
    // the program has no resources, and when the picture is missing but its
    // mask picture loads.
    std::shared_ptr<rt::Picture> Get(std::size_t index);

    // Drops the catalogue's reference to entry `index` and empties its slot.
    void Release(std::size_t index);
    // Release of every entry, in catalogue order: the program's last step
    // once its event loop has ended.
    void ReleaseAll();

private:
    std::span<const CatalogueEntry> m_entries;
    // The index of each entry's mask entry, or npos.
    std::vector<std::size_t> m_maskIndex;
    std::vector<std::shared_ptr<rt::Picture>> m_slots;
};

} // namespace pictures
