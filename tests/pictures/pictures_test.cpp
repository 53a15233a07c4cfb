/*
 * Checks the picture accessors: each reads its numbered PNG from the app's resource folder once,
 * caches it, and gives it a mask of its own copied from the cached mask picture its catalogue
 * entry names. The first test compares both shipped bundles with their catalogues. PicturesTest
 * writes Tovarin's art once per suite and copies it into a fresh folder for each test, so files
 * can be deleted and restored to see what is cached, what is read again, and when an accessor
 * returns null or raises. Every test empties both caches first and last and resets the resource
 * folder.
 */
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pictures/art/art.h"
#include "pictures/catalogue.h"
#include "pictures/helperpictures.h"
#include "pictures/pictures.h"
#include "rt/core/color.h"
#include "rt/core/exceptions.h"
#include "rt/testing/testing.h"
#include "rt/ui/graphics.h"
#include "rt/ui/picture.h"
#include "rt/ui/picturefile.h"
#include "rt/ui/resourcefork.h"

namespace {

using pictures::CatalogueEntry;
using Accessor = std::shared_ptr<rt::Picture> (*)();

// Pairs an accessor with its catalogue name, so each table can be checked position by position
// against its catalogue.
struct NamedAccessor {
    std::string_view name;
    Accessor get;
};

// Every accessor, in catalogue order.
const NamedAccessor TOVARIN_ACCESSORS[] = {
    {"foldericon2", pictures::foldericon2},
    {"aliasfoldericon", pictures::aliasfoldericon},
    {"foldericon4", pictures::foldericon4},
    {"folderrockicon2", pictures::folderrockicon2},
    {"foldermask6", pictures::foldermask6},
    {"folderbookmarkicon3", pictures::folderbookmarkicon3},
    {"folderbookmarkiconmask4", pictures::folderbookmarkiconmask4},
    {"diskicon2", pictures::diskicon2},
    {"diskmask7", pictures::diskmask7},
    {"Applicationfoldericon", pictures::Applicationfoldericon},
    {"listaddicon4", pictures::listaddicon4},
    {"listaddicondown", pictures::listaddicondown},
    {"listaddicondownx", pictures::listaddicondownx},
    {"listremoveicon3", pictures::listremoveicon3},
    {"listremoveicondown", pictures::listremoveicondown},
    {"listremoveicondownx", pictures::listremoveicondownx},
    {"listbtniconmask", pictures::listbtniconmask},
    {"selectrowimage", pictures::selectrowimage},
    {"adddellA2", pictures::adddellA2},
    {"adddellB2", pictures::adddellB2},
    {"adddellC2", pictures::adddellC2},
    {"rockbtn", pictures::rockbtn},
    {"Downloadsfoldericon", pictures::Downloadsfoldericon},
    {"Usersfoldericon", pictures::Usersfoldericon},
    {"Documentsfoldericon", pictures::Documentsfoldericon},
    {"Picturesfoldericon", pictures::Picturesfoldericon},
    {"UserHomefoldericon", pictures::UserHomefoldericon},
    {"UserHomefoldericonmask", pictures::UserHomefoldericonmask},
    {"Musicfoldericon", pictures::Musicfoldericon},
    {"Desktopfoldericon", pictures::Desktopfoldericon},
    {"Libraryfoldericon", pictures::Libraryfoldericon},
    {"Moviesfoldericon", pictures::Moviesfoldericon},
    {"Publicfoldericon", pictures::Publicfoldericon},
    {"Sitesfoldericon", pictures::Sitesfoldericon},
    {"Systemfoldericon", pictures::Systemfoldericon},
    {"Developerfoldericon", pictures::Developerfoldericon},
    {"boxbtn", pictures::boxbtn},
    {"catchbtn", pictures::catchbtn},
    {"btnmaskG1", pictures::btnmaskG1},
    {"btnmaskB1", pictures::btnmaskB1},
    {"copybtn", pictures::copybtn},
    {"btnmaskG2", pictures::btnmaskG2},
    {"btnmaskB2", pictures::btnmaskB2},
    {"movebtn", pictures::movebtn},
    {"aliasbtn", pictures::aliasbtn},
    {"btnmaskG3", pictures::btnmaskG3},
    {"btnmaskB3", pictures::btnmaskB3},
    {"zipbtn", pictures::zipbtn},
    {"btnmaskB4", pictures::btnmaskB4},
    {"btnmaskG4", pictures::btnmaskG4},
    {"syncicon2", pictures::syncicon2},
    {"Utilityfoldericon", pictures::Utilityfoldericon},
    {"fileicon", pictures::fileicon},
    {"fileiconmask3", pictures::fileiconmask3},
};

// Like the table above, this must match its catalogue, pictures::HELPER_PICTURES, entry for entry
// and in order, because expectCatalogueServedFrom asserts the size and the name at each index.
const NamedAccessor HELPER_ACCESSORS[] = {
    {"cancelicon", pictures::cancelicon},
    {"appicon2", pictures::appicon2},
};

// The tests treat a BLACK mask pixel as fully drawn. RED fills a backdrop, so any face pixel that
// lets the background through would show as red.
constexpr rt::Color BLACK = rt::RGB(0, 0, 0);
constexpr rt::Color RED = rt::RGB(255, 0, 0);

// Sizes are compared first, so pictures of different dimensions are never walked. Only operator==
// of the pixel type is used.
bool samePixels(rt::Picture& a, rt::Picture& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            if (!(rt::PicturePixel(a, x, y) == rt::PicturePixel(b, x, y)))
                return false;
        }
    }
    return true;
}

// For example, resource 5 under folder gives folder/5.png.
std::filesystem::path resourceFile(const std::filesystem::path& folder, int resource)
{
    return folder / (std::to_string(resource) + ".png");
}

// Linear search in which the first entry with that name wins. nullptr means the catalogue names a
// mask it does not contain.
const CatalogueEntry* findEntry(std::span<const CatalogueEntry> entries, std::string_view name)
{
    for (const CatalogueEntry& entry : entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

// Empties Tovarin's cache and the helper's cache, so the next accessor call reads from disk again.
// Pictures that callers still hold stay alive, as the release test shows.
void releaseAll()
{
    pictures::ReleasePictures();
    pictures::ReleaseHelperPictures();
}

// Each accessor, called through the program's resources in `folder`, gives
// that folder's picture of its number at the catalogue's size, with its mask
// entry's picture in its mask, or no mask when it has none.
void expectCatalogueServedFrom(std::span<const CatalogueEntry> entries, std::span<const NamedAccessor> accessors,
                               const std::filesystem::path& folder)
{
    // The sizes must agree before entries and accessors are indexed together.
    ASSERT_EQ(accessors.size(), entries.size());
    rt::SetAppResourceFolder(folder);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CatalogueEntry& entry = entries[i];
        SCOPED_TRACE(std::string(entry.name));
        // The names at each index must agree, so a table out of order fails here instead of
        // comparing the wrong pictures.
        ASSERT_EQ(accessors[i].name, entry.name);
        const std::shared_ptr<rt::Picture> picture = accessors[i].get();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->Width(), entry.width);
        EXPECT_EQ(picture->Height(), entry.height);
        // The file is opened directly, outside the accessor's cache, as the reference for the
        // accessor's pixels.
        const std::shared_ptr<rt::Picture> stored = rt::Picture::Open(resourceFile(folder, entry.resource));
        ASSERT_TRUE(stored);
        EXPECT_TRUE(samePixels(*picture, *stored));
        // An entry with no mask name must give a face without a mask. The rest of the loop checks
        // masks only.
        if (entry.mask.empty()) {
            EXPECT_FALSE(picture->HasMask());
            continue;
        }
        // The mask name must resolve within the same catalogue and have the face's size.
        const CatalogueEntry* mask = findEntry(entries, entry.mask);
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->width, entry.width);
        EXPECT_EQ(mask->height, entry.height);
        ASSERT_TRUE(picture->HasMask());
        const std::shared_ptr<rt::Picture> storedMask = rt::Picture::Open(resourceFile(folder, mask->resource));
        ASSERT_TRUE(storedMask);
        EXPECT_TRUE(samePixels(*picture->Mask(), *storedMask));
    }
}

// Caches are emptied first, so pictures loaded by earlier tests are not served in place of these
// folders' files. Afterwards they are emptied again and the folder is reset to an empty path.
TEST(PictureResources, TheBundlesServeEveryPictureAtItsCatalogueSizeWithItsMask)
{
    releaseAll();
    expectCatalogueServedFrom(pictures::TOVARIN_PICTURES, TOVARIN_ACCESSORS, TOVARIN_RESOURCES_DIR);
    expectCatalogueServedFrom(pictures::HELPER_PICTURES, HELPER_ACCESSORS, HELPER_RESOURCES_DIR);
    releaseAll();
    rt::SetAppResourceFolder({});
}

// Tovarin's catalogue over a resources folder of the test's own, written by
// the art, from which single pictures can be taken away.
class PicturesTest : public ::testing::Test {
protected:
    // The art is drawn once; each test works on a copy.
    static void SetUpTestSuite()
    {
        // Renders every entry of Tovarin's catalogue into the suite folder. WriteResources must
        // report ok, or there is nothing for the tests to copy.
        s_art = std::make_unique<rt::testing::TempDir>();
        ASSERT_TRUE(pictures::art::WriteResources(pictures::TOVARIN_PICTURES, s_art->path()).ok());
    }

    static void TearDownTestSuite() { s_art.reset(); }

    void SetUp() override
    {
        releaseAll();
        // Each test gets its own copy of the art, so files removed by one test are present again
        // for the next.
        std::filesystem::copy(s_art->path(), m_dir.path());
        rt::SetAppResourceFolder(m_dir.path());
    }

    void TearDown() override
    {
        releaseAll();
        rt::SetAppResourceFolder({});
    }

    void removeResource(int resource)
    {
        // The removal must report success, so a resource number that names no file fails the test.
        ASSERT_TRUE(std::filesystem::remove(resourceFile(m_dir.path(), resource)));
    }
    void restoreResource(int resource)
    {
        // Puts the suite's file back under the same number.
        std::filesystem::copy_file(resourceFile(s_art->path(), resource), resourceFile(m_dir.path(), resource));
    }

    // Shared by every test of the suite; created in SetUpTestSuite and dropped in
    // TearDownTestSuite.
    static inline std::unique_ptr<rt::testing::TempDir> s_art;
    rt::testing::TempDir m_dir;
};

TEST_F(PicturesTest, AFaceIsReadOnceAndItsMaskPictureServesEveryFaceThatUsesIt)
{
    const std::shared_ptr<rt::Picture> plain = pictures::foldericon2();
    ASSERT_TRUE(plain);
    // With these files gone, the accessor still returns the very same object, so it does not read
    // them again.
    removeResource(168);
    removeResource(172);
    EXPECT_EQ(pictures::foldericon2(), plain);

    // The mask picture is the cached one: a change to it reaches the next
    // face that loads, which reads its own resource but not the mask's again.
    const std::shared_ptr<rt::Picture> mask = pictures::foldermask6();
    ASSERT_TRUE(mask);
    // Pixel (15, 0) starts non-black, so blackening the whole mask picture is a change the later
    // comparisons can detect.
    ASSERT_FALSE(rt::PicturePixel(*mask, 15, 0) == BLACK);
    mask->Graphics().SetForeColor(BLACK);
    mask->Graphics().FillRect(0, 0, mask->Width(), mask->Height());
    // foldericon4 loads only now, after the change, and its mask matches the blackened picture.
    const std::shared_ptr<rt::Picture> hidden = pictures::foldericon4();
    ASSERT_TRUE(hidden);
    ASSERT_TRUE(hidden->HasMask());
    EXPECT_TRUE(samePixels(*hidden->Mask(), *mask));

    // Each face has a mask object of its own.
    EXPECT_NE(hidden->Mask(), plain->Mask());
    EXPECT_FALSE(rt::PicturePixel(*plain->Mask(), 15, 0) == BLACK);
}

// copybtn hands every caller the same object, so a mask drawn through one reference is seen
// through the other.
TEST_F(PicturesTest, AMaskDrawnByOneUserIsSeenByEveryUserOfTheFace)
{
    const std::shared_ptr<rt::Picture> toolbar = pictures::copybtn();
    const std::shared_ptr<rt::Picture> button = pictures::copybtn();
    ASSERT_TRUE(toolbar);
    ASSERT_EQ(toolbar, button);
    const std::shared_ptr<rt::Picture> resting = pictures::btnmaskG2();
    ASSERT_TRUE(resting);
    ASSERT_FALSE(rt::PicturePixel(*button->Mask(), 7, 7) == BLACK);
    // Before any drawing, the face's mask matches btnmaskG2 at (7, 7), the pixel followed through
    // the rest of the test.
    EXPECT_EQ(rt::PicturePixel(*button->Mask(), 7, 7), rt::PicturePixel(*resting, 7, 7));

    // The toolbar gives copy its active look.
    toolbar->Mask()->Graphics().DrawPicture(pictures::btnmaskB2(), 0, 0);

    EXPECT_EQ(rt::PicturePixel(*button->Mask(), 7, 7), BLACK);
    // A button showing the face draws it fully now, over any background.
    const std::shared_ptr<rt::Picture> backdrop = rt::Picture::Create(15, 15);
    backdrop->Graphics().SetForeColor(RED);
    backdrop->Graphics().FillRect(0, 0, 15, 15);
    // A 15×15 red backdrop. After the face is drawn, (7, 7) equals the face's own pixel, so no red
    // shows through where the mask is black.
    backdrop->Graphics().DrawPicture(button, 0, 0);
    EXPECT_EQ(rt::PicturePixel(*backdrop, 7, 7), rt::PicturePixel(*button, 7, 7));
    // The next call hands out the face as it is now: the first mask is not put back.
    EXPECT_EQ(rt::PicturePixel(*pictures::copybtn()->Mask(), 7, 7), BLACK);
    // The mask picture itself is unchanged.
    EXPECT_FALSE(rt::PicturePixel(*pictures::btnmaskG2(), 7, 7) == BLACK);
}

// movebtn and aliasbtn use the same mask picture, yet drawing btnmaskB3 into move's mask leaves
// alias's mask equal to btnmaskG3, because each face got its own copy.
TEST_F(PicturesTest, FacesSharingAMaskPictureKeepTheirOwnLooks)
{
    const std::shared_ptr<rt::Picture> move = pictures::movebtn();
    const std::shared_ptr<rt::Picture> alias = pictures::aliasbtn();
    ASSERT_TRUE(move);
    ASSERT_TRUE(alias);
    move->Mask()->Graphics().DrawPicture(pictures::btnmaskB3(), 0, 0);
    EXPECT_EQ(rt::PicturePixel(*move->Mask(), 7, 7), BLACK);
    EXPECT_TRUE(samePixels(*alias->Mask(), *pictures::btnmaskG3()));
}

// Asking for btnmaskB1 first caches it, since removing a file still leaves the same object served.
// rockbtn, loaded later, still gets btnmaskG1 in its mask, not the cached B1.
TEST_F(PicturesTest, AMaskPictureAskedForFirstIsCachedAndChangesNoFace)
{
    const std::shared_ptr<rt::Picture> active = pictures::btnmaskB1();
    ASSERT_TRUE(active);
    removeResource(210);
    EXPECT_EQ(pictures::btnmaskB1(), active);
    const std::shared_ptr<rt::Picture> lock = pictures::rockbtn();
    ASSERT_TRUE(lock);
    EXPECT_TRUE(samePixels(*lock->Mask(), *pictures::btnmaskG1()));
    EXPECT_FALSE(samePixels(*lock->Mask(), *active));
}

// With the folder absent, both accessors raise NilObjectException. Once it is back, the next call
// loads foldericon2 with its mask, so the failure was not cached.
TEST_F(PicturesTest, WithoutResourcesAnAccessorRaisesAndTriesAgainLater)
{
    rt::SetAppResourceFolder(m_dir.path() / "absent");
    EXPECT_THROW(pictures::foldericon2(), rt::NilObjectException);
    EXPECT_THROW(pictures::selectrowimage(), rt::NilObjectException);

    rt::SetAppResourceFolder(m_dir.path());
    const std::shared_ptr<rt::Picture> plain = pictures::foldericon2();
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->HasMask());
}

// With the face's file gone but its mask's file present, fileicon raises. The mask it read on the
// way stays cached, since fileiconmask3 still answers after its own file is removed too.
TEST_F(PicturesTest, AMissingFaceWhoseMaskLoadsRaisesAndTheMaskStaysCached)
{
    removeResource(224);
    EXPECT_THROW(pictures::fileicon(), rt::NilObjectException);
    removeResource(227);
    EXPECT_TRUE(pictures::fileiconmask3());
}

// With both files gone, fileicon returns nullptr instead of raising.
TEST_F(PicturesTest, AMissingFaceAndMaskGiveNoPicture)
{
    removeResource(224);
    removeResource(227);
    EXPECT_EQ(pictures::fileicon(), nullptr);
}

// A missing picture gives nullptr on each call, and restoring the file makes the next call
// succeed, so null is not cached.
TEST_F(PicturesTest, AMissingPictureIsAskedForAgainOnEveryCall)
{
    removeResource(188);
    EXPECT_EQ(pictures::selectrowimage(), nullptr);
    EXPECT_EQ(pictures::selectrowimage(), nullptr);

    restoreResource(188);
    EXPECT_TRUE(pictures::selectrowimage());
}

// Without the mask file, the face still loads but has no mask, and the mask accessor returns
// nullptr.
TEST_F(PicturesTest, AMissingMaskLeavesTheFaceAsItCame)
{
    removeResource(172);
    const std::shared_ptr<rt::Picture> plain = pictures::foldericon2();
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->HasMask());
    EXPECT_EQ(pictures::foldermask6(), nullptr);
}

// Every accessor is called once and its result is held only weakly. foldericon2 is also held
// strongly through before, which is appended last to loaded.
TEST_F(PicturesTest, ReleaseDropsEveryPictureAndTheNextCallLoadsAgain)
{
    std::vector<std::weak_ptr<rt::Picture>> loaded;
    for (const NamedAccessor& accessor : TOVARIN_ACCESSORS)
        loaded.push_back(accessor.get());
    const std::shared_ptr<rt::Picture> before = pictures::foldericon2();
    loaded.push_back(before);
    const rt::Picture* old = before.get();

    pictures::ReleasePictures();

    // Only what callers still hold stays alive: the plain folder, with its mask.
    for (std::size_t i = 0; i + 1 < loaded.size(); ++i) {
        // The bound i + 1 < size skips the last element, the extra foldericon2 entry. The first
        // foldericon2 entry is skipped by name, because before keeps that object alive.
        if (TOVARIN_ACCESSORS[i].name != "foldericon2") {
            EXPECT_TRUE(loaded[i].expired()) << TOVARIN_ACCESSORS[i].name;
        }
    }
    const std::shared_ptr<rt::Picture> after = pictures::foldericon2();
    ASSERT_TRUE(after);
    // before still holds the old object, so its address cannot be reused, and a different address
    // shows that the call loaded a new picture.
    EXPECT_NE(after.get(), old);
    EXPECT_TRUE(after->HasMask());
}

// The helper catalogue is written into a subfolder and read from there. After the folder is
// deleted and the resource folder switched back, cancelicon returns the same object, so it was
// cached, and it carries no mask.
TEST_F(PicturesTest, TheHelpersPicturesAreReadOnceWithoutAMask)
{
    ASSERT_TRUE(pictures::art::WriteResources(pictures::HELPER_PICTURES, m_dir.path() / "helper").ok());
    rt::SetAppResourceFolder(m_dir.path() / "helper");
    const std::shared_ptr<rt::Picture> cancel = pictures::cancelicon();
    ASSERT_TRUE(cancel);
    std::filesystem::remove_all(m_dir.path() / "helper");
    rt::SetAppResourceFolder(m_dir.path());
    EXPECT_EQ(pictures::cancelicon(), cancel);
    EXPECT_FALSE(cancel->HasMask());
}

} // namespace
