#include "pictures/shared/picturecatalogue.h"

#include <cassert>
#include <string>

#include "rt/core/exceptions.h"
#include "rt/ui/graphics.h"
#include "rt/ui/picture.h"
#include "rt/ui/resourcefork.h"

namespace pictures {
namespace {

constexpr std::size_t NO_MASK = static_cast<std::size_t>(-1);

} // namespace

PictureCatalogue::PictureCatalogue(std::span<const CatalogueEntry> entries)
    : m_entries(entries)
    , m_maskIndex(entries.size(), NO_MASK)
    , m_slots(entries.size())
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].mask.empty())
            continue;
        for (std::size_t j = 0; j < entries.size(); ++j) {
            if (entries[j].name == entries[i].mask)
                m_maskIndex[i] = j;
        }
        assert(m_maskIndex[i] != NO_MASK && "a mask names an entry of the catalogue");
    }
}

PictureCatalogue::~PictureCatalogue() = default;

std::shared_ptr<rt::Picture> PictureCatalogue::Get(std::size_t index)
{
    assert(index < m_slots.size());
    // Once loaded, the picture is handed out as it is now: its mask is never
    // drawn again, so what callers drew into it stays.
    if (m_slots[index])
        return m_slots[index];

    const CatalogueEntry& entry = m_entries[index];
    const std::shared_ptr<rt::ResourceFork> fork = rt::AppResourceFork();
    if (!fork)
        throw rt::NilObjectException("picture " + std::string(entry.name) + ": the program has no resources");
    m_slots[index] = fork->GetPicture(entry.resource);

    if (m_maskIndex[index] != NO_MASK) {
        // Loading the mask entry fills its own slot, so every face that uses
        // it shares the one mask picture.
        const std::shared_ptr<rt::Picture> mask = Get(m_maskIndex[index]);
        if (mask) {
            if (!m_slots[index])
                throw rt::NilObjectException("picture " + std::string(entry.name) + ": resource "
                                             + std::to_string(entry.resource) + " is missing");
            m_slots[index]->Mask()->Graphics().DrawPicture(mask, 0, 0);
        }
    }
    return m_slots[index];
}

void PictureCatalogue::Release(std::size_t index)
{
    assert(index < m_slots.size());
    m_slots[index].reset();
}

void PictureCatalogue::ReleaseAll()
{
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        Release(i);
}

} // namespace pictures
