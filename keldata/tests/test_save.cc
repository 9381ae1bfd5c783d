// KelFileFormat::saveFile: what a save keeps (SOP references in the meta group, meta elements
// held by the dataset, the bytes of every value) and how it replaces the target file
// (permissions, symbolic links, long names, no stray files).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <keldata/keldata.h>

#include "dsbytes.h"
#include "testutil.h"

using dsbytes::Writer;
using namespace dsbytes::xfer;

namespace {

constexpr const char *kRTDose = "1.2.840.10008.5.1.4.1.1.481.2";
constexpr const char *kDicomdir = "1.2.840.10008.1.3.10";

/// The text of an element (its value as the dataset holds it), or "<missing>".
std::string textOf(KelItem &item, unsigned short g, unsigned short e)
{
    KelElement *elem = nullptr;
    UtString text;
    if (item.findAndGetElement(KelTagKey(g, e), elem).bad())
        return "<missing>";
    elem->getUtStringArray(text);
    return text;
}

/// The raw value bytes of an element, or "<missing>".
std::string bytesOf(KelItem &item, unsigned short g, unsigned short e)
{
    KelElement *elem = nullptr;
    if (item.findAndGetElement(KelTagKey(g, e), elem).bad())
        return "<missing>";
    const KelValue &v = elem->getValue();
    return std::string(reinterpret_cast<const char *>(v.data()), v.length());
}

/// An element of the given VR holding exactly these bytes.
KelElement *rawElement(unsigned short g, unsigned short e, KelEVR vr, const std::string &bytes)
{
    KelElement *elem = kelNewElement(KelTag(KelTagKey(g, e), KelVR(vr)));
    KelValue value;
    if (!elem || !value.assign(bytes.data(), bytes.size())) {
        delete elem;
        return nullptr;
    }
    elem->setValue(value);
    return elem;
}

std::set<std::string> dirEntries(const std::string &dir)
{
    std::set<std::string> names;
    if (DIR *d = ::opendir(dir.c_str())) {
        while (dirent *e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

/// A fresh, empty directory under the test directory.
std::string freshDir(const std::string &name)
{
    const std::string dir = testutil::tmpPath(name);
    for (const std::string &entry : dirEntries(dir))
        ::unlink((dir + "/" + entry).c_str());
    ::rmdir(dir.c_str());
    ::mkdir(dir.c_str(), 0755);
    return dir;
}

/// A small file format object with SOP references and a name.
void fill(KelFileFormat &file, const char *name)
{
    KelDataset &ds = *file.getDataset();
    ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0008, 0x0016), kRTDose).good());
    ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0008, 0x0018), "2.25.4711").good());
    ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0010, 0x0010), name).good());
}

/// The patient name in the file at path, or what went wrong loading it.
std::string nameInFile(const std::string &path)
{
    KelFileFormat file;
    const UtCondition result = file.loadFile(path);
    if (result.bad())
        return std::string("<") + result.text() + ">";
    return textOf(*file.getDataset(), 0x0010, 0x0010);
}

mode_t modeOf(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

/// Runs a script with pydicom; skips the calling test when pydicom cannot be imported.
#define RUN_PYDICOM(script, out)                                                         \
    do {                                                                                 \
        if (!testutil::havePydicom())                                                    \
            GTEST_SKIP() << "pydicom is not importable";                                 \
        ASSERT_EQ(testutil::runPython(script, out), 0) << *(out);                        \
    } while (0)

// ---------------------------------------------------------------------------------------
// The meta group a save writes.

TEST(save, MetaGroupTakesTheSopUidsWhateverTheirVR)
{
    struct Case {
        const char *name;
        const char *vr;
        std::string classBytes, instanceBytes;
    };
    const std::vector<Case> cases = {
        {"UN padded with NUL", "UN", std::string(kRTDose) + '\0', "2.25.777"},
        {"UN padded with spaces", "UN", std::string(kRTDose) + ' ', "2.25.77  "},
        {"UI", "UI", std::string(kRTDose) + '\0', "2.25.7777\0"},
        {"LO", "LO", std::string(kRTDose) + ' ', "2.25.77 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Writer w;
        w.elem(0x0008, 0x0016, c.vr, dsbytes::text(c.classBytes, '\0'));
        w.elem(0x0008, 0x0018, c.vr, dsbytes::text(c.instanceBytes, '\0'));
        w.elem(0x0010, 0x0010, "PN", "Doe^Jane");
        std::string instance = c.instanceBytes;
        while (!instance.empty() && (instance.back() == ' ' || instance.back() == '\0'))
            instance.pop_back();
        const std::string bytes = dsbytes::part10(kExplicitLE, w.str());
        KelFileFormat file;
        ASSERT_TRUE(file.loadBuffer(bytes.data(), bytes.size()).good());
        for (E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit}) {
            const std::string path = testutil::tmpPath("sop_uids.dcm");
            ASSERT_TRUE(file.saveFile(path, xfer).good());
            KelFileFormat back;
            ASSERT_TRUE(back.loadFile(path).good());
            EXPECT_EQ(textOf(*back.getMetaInfo(), 0x0002, 0x0002), kRTDose);
            EXPECT_EQ(textOf(*back.getMetaInfo(), 0x0002, 0x0003), instance);
            // The value bytes stop at the UID: one NUL pads an odd one, nothing else follows.
            EXPECT_EQ(bytesOf(*back.getMetaInfo(), 0x0002, 0x0003), instance);
        }
    }
}

TEST(save, WithoutSopClassTheMediaStorageUidsAreKept)
{
    // A DICOMDIR has no SOP Class UID of its own: the meta group that was read names it.
    Writer w;
    w.elem(0x0004, 0x1130, "CS", "FILESET1");
    w.elem(0x0004, 0x1200, "UL", w.ul(0));
    w.seq(0x0004, 0x1220).seqEnd();
    Writer meta;
    meta.elem(0x0002, 0x0001, "OB", std::string("\0\1", 2));
    meta.elem(0x0002, 0x0002, "UI", dsbytes::text(kDicomdir, '\0'));
    meta.elem(0x0002, 0x0003, "UI", dsbytes::text("2.25.99", '\0'));
    meta.elem(0x0002, 0x0010, "UI", dsbytes::text(kExplicitLE, '\0'));
    Writer head;
    head.elem(0x0002, 0x0000, "UL", head.ul(static_cast<std::uint32_t>(meta.size())));
    const std::string bytes = std::string(128, '\0') + "DICM" + head.str() + meta.str() + w.str();
    KelFileFormat file;
    ASSERT_TRUE(file.loadBuffer(bytes.data(), bytes.size()).good());
    const std::string path = testutil::tmpPath("DICOMDIR");
    ASSERT_TRUE(file.saveFile(path).good());
    KelFileFormat back;
    ASSERT_TRUE(back.loadFile(path).good());
    EXPECT_EQ(textOf(*back.getMetaInfo(), 0x0002, 0x0002), kDicomdir);
    EXPECT_EQ(textOf(*back.getMetaInfo(), 0x0002, 0x0003), "2.25.99");
    EXPECT_EQ(textOf(*back.getDataset(), 0x0004, 0x1130), "FILESET1");

    // The dataset's own SOP references win over those of the meta group read.
    ASSERT_TRUE(file.getDataset()->putAndInsertString(KelTagKey(0x0008, 0x0016), kRTDose).good());
    ASSERT_TRUE(file.getDataset()->putAndInsertString(KelTagKey(0x0008, 0x0018), "2.25.5").good());
    ASSERT_TRUE(file.saveFile(path).good());
    ASSERT_TRUE(back.loadFile(path).good());
    EXPECT_EQ(textOf(*back.getMetaInfo(), 0x0002, 0x0002), kRTDose);
    EXPECT_EQ(textOf(*back.getMetaInfo(), 0x0002, 0x0003), "2.25.5");
}

TEST(save, MetaElementsHeldByTheDatasetGoIntoTheMetaGroup)
{
    KelFileFormat file;
    KelDataset &ds = *file.getDataset();
    ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0010, 0x0010), "Doe^Jane").good());
    // Elements of the meta group that the writer does not make itself are kept...
    ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0002, 0x0016), "KORVID_AE").good());
    ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0002, 0x0100), "2.25.31").good());
    ASSERT_TRUE(ds.insert(rawElement(0x0002, 0x0102, EVR_OB, "\x01\x02\x03")).good());
    // ...the media storage UIDs stand in for missing SOP references...
    ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0002, 0x0002), kDicomdir).good());
    ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0002, 0x0003), "2.25.123").good());
    // ...and what describes the file written (syntax, version, implementation) is made anew.
    ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0002, 0x0010), "1.2.3.4").good());
    ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0002, 0x0013), "OTHER").good());
    ASSERT_TRUE(ds.insert(rawElement(0x0002, 0x0000, EVR_UL, std::string(4, '\x7f'))).good());

    for (E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit}) {
        SCOPED_TRACE(KelXfer(xfer).getXferName());
        const std::string path = testutil::tmpPath("meta_in_dataset.dcm");
        ASSERT_TRUE(file.saveFile(path, xfer).good());
        KelFileFormat back;
        ASSERT_TRUE(back.loadFile(path).good());
        KelMetaInfo &meta = *back.getMetaInfo();
        EXPECT_EQ(textOf(meta, 0x0002, 0x0002), kDicomdir);
        EXPECT_EQ(textOf(meta, 0x0002, 0x0003), "2.25.123");
        EXPECT_EQ(textOf(meta, 0x0002, 0x0010), KelXfer(xfer).getXferID());
        EXPECT_EQ(textOf(meta, 0x0002, 0x0013), KELDATA_IMPLEMENTATION_VERSION_NAME);
        EXPECT_EQ(textOf(meta, 0x0002, 0x0016), "KORVID_AE");
        EXPECT_EQ(textOf(meta, 0x0002, 0x0100), "2.25.31");
        EXPECT_EQ(bytesOf(meta, 0x0002, 0x0102), std::string("\x01\x02\x03\x00", 4));
        for (unsigned long i = 0; i < back.getDataset()->card(); ++i)
            EXPECT_NE(back.getDataset()->getElement(i)->getTag().getGroup(), 0x0002);
        EXPECT_EQ(textOf(*back.getDataset(), 0x0010, 0x0010), "Doe^Jane");
    }
}

TEST(save, MetaGroupReadBackByPydicom)
{
    // A DICOMDIR-like file whose SOP references came in as UN, and a meta element in the
    // dataset: pydicom sees every one of them in the meta group written.
    Writer w;
    w.elem(0x0004, 0x1130, "CS", "FILESET1");
    const std::string source = dsbytes::part10(kExplicitLE, w.str());
    KelFileFormat file;
    ASSERT_TRUE(file.loadBuffer(source.data(), source.size()).good());
    ASSERT_TRUE(file.getDataset()->putAndInsertString(KelTagKey(0x0002, 0x0016), "KORVID_AE").good());
    const std::string dicomdir = testutil::tmpPath("pydicom_dicomdir.dcm");
    ASSERT_TRUE(file.saveFile(dicomdir).good());

    Writer un;
    un.elem(0x0008, 0x0016, "UN", dsbytes::text(kRTDose, '\0'));
    un.elem(0x0008, 0x0018, "UN", "2.25.777");
    const std::string unSource = dsbytes::part10(kExplicitLE, un.str());
    ASSERT_TRUE(file.loadBuffer(unSource.data(), unSource.size()).good());
    const std::string unSaved = testutil::tmpPath("pydicom_un_uids.dcm");
    ASSERT_TRUE(file.saveFile(unSaved).good());

    std::string out;
    RUN_PYDICOM("import pydicom\n"
                "for name in ['" + dicomdir + "', '" + unSaved + "']:\n"
                "    m = pydicom.dcmread(name).file_meta\n"
                "    print(m.MediaStorageSOPClassUID, m.MediaStorageSOPInstanceUID,\n"
                "          m.get('SourceApplicationEntityTitle', '-'))\n",
                &out);
    // The first keeps the meta group read (dsbytes::part10 names a secondary capture image).
    EXPECT_EQ(out, std::string("1.2.840.10008.5.1.4.1.1.7 2.25.4242 KORVID_AE\n") + kRTDose + " 2.25.777 -\n");
}

// ---------------------------------------------------------------------------------------
// Values are written with the bytes they hold.

TEST(save, OddLengthValuesArePaddedByTheirVR)
{
    struct Case {
        unsigned short group, element;
        KelEVR vr;
        std::string value;
        char pad;
    };
    const std::vector<Case> cases = {
        {0x0008, 0x0060, EVR_CS, "CT1", ' '},
        {0x0008, 0x0018, EVR_UI, "2.25.17", '\0'},
        {0x0008, 0x0119, EVR_UC, "abc", ' '},
        {0x0008, 0x010E, EVR_UR, "urn:a", ' '},
        {0x0010, 0x0010, EVR_PN, "Doe^J", ' '},
        {0x0018, 0x0050, EVR_DS, "1.5", ' '},
        {0x0072, 0x0070, EVR_UT, "odd", ' '},
        {0x0072, 0x0065, EVR_OB, "\x01\x02\x03", '\0'},
        {0x0073, 0x1001, EVR_UN, "\x04\x05\x06", '\0'},
    };
    KelFileFormat file;
    for (const Case &c : cases)
        ASSERT_TRUE(file.getDataset()->insert(rawElement(c.group, c.element, c.vr, c.value)).good());
    // The same in a sequence item.
    auto *seq = new KelSequenceOfItems(KelTag(KelTagKey(0x0008, 0x1115)));
    auto *item = new KelItem();
    ASSERT_TRUE(item->insert(rawElement(0x0020, 0x000E, EVR_UI, "1.2.3")).good());
    ASSERT_TRUE(seq->append(item).good());
    ASSERT_TRUE(file.getDataset()->insert(seq).good());

    for (E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit}) {
        SCOPED_TRACE(KelXfer(xfer).getXferName());
        const bool explicitVR = xfer == EXS_LittleEndianExplicit;
        const std::string path = testutil::tmpPath("odd_lengths.dcm");
        ASSERT_TRUE(file.saveFile(path, xfer).good());
        const std::string bytes = testutil::readFile(path);
        for (const Case &c : cases) {
            SCOPED_TRACE(KelVR(c.vr).getVRName());
            Writer expected(explicitVR);
            expected.elem(c.group, c.element, KelVR(c.vr).getVRName(), c.value + c.pad);
            EXPECT_NE(bytes.find(expected.str()), std::string::npos);
        }
        Writer nested(explicitVR);
        nested.elem(0x0020, 0x000E, "UI", std::string("1.2.3\0", 6));
        EXPECT_NE(bytes.find(nested.str()), std::string::npos);
        KelFileFormat back;
        ASSERT_TRUE(back.loadFile(path).good());
        EXPECT_EQ(textOf(*back.getDataset(), 0x0008, 0x0060), "CT1");
        EXPECT_EQ(bytesOf(*back.getDataset(), 0x0072, 0x0065), std::string("\x01\x02\x03\x00", 4));
    }
}

TEST(save, UnlimitedCharactersKeepTheirBytes)
{
    // UC values written by pydicom in each encoding: long, multi-valued, with leading spaces,
    // non-ASCII, in an item. Saved by keldata, every value reads back with its bytes.
    const std::string dir = testutil::tmpDir();
    std::string out;
    RUN_PYDICOM("import pydicom\n"
                "from pydicom.dataset import Dataset, FileMetaDataset\n"
                "from pydicom.sequence import Sequence\n"
                "from pydicom import uid\n"
                "for name, ts, implicit, little in [('uc_explicit.dcm', uid.ExplicitVRLittleEndian, False, True),\n"
                "        ('uc_implicit.dcm', uid.ImplicitVRLittleEndian, True, True),\n"
                "        ('uc_big.dcm', uid.ExplicitVRBigEndian, False, False)]:\n"
                "    m = FileMetaDataset()\n"
                "    m.MediaStorageSOPClassUID = '" + std::string(kRTDose) + "'\n"
                "    m.MediaStorageSOPInstanceUID = '2.25.777'\n"
                "    m.TransferSyntaxUID = ts\n"
                "    ds = Dataset()\n"
                "    ds.file_meta = m\n"
                "    ds.is_implicit_VR = implicit\n"
                "    ds.is_little_endian = little\n"
                "    ds.SpecificCharacterSet = 'ISO_IR 100'\n"
                "    ds.SOPClassUID = m.MediaStorageSOPClassUID\n"
                "    ds.SOPInstanceUID = m.MediaStorageSOPInstanceUID\n"
                "    ds.StrainDescription = 'strain ' * 10001\n"
                "    ds.OECFColumnNames = ['a b', ' c', 'd\\xe9']\n"
                "    ds.GeneticModificationsDescription = '  leading'\n"
                "    it = Dataset()\n"
                "    it.LongCodeValue = 'LONG CODE 1'\n"
                "    ds.ConceptNameCodeSequence = Sequence([it])\n"
                "    if not implicit:\n"
                "        ds.add_new(0x00090010, 'LO', 'KORVID')\n"
                "        ds.add_new(0x00091001, 'UC', 'private uc')\n"
                "    ds.save_as('" + dir + "/' + name, write_like_original=False)\n",
                &out);
    for (const char *name : {"uc_explicit.dcm", "uc_implicit.dcm", "uc_big.dcm"}) {
        SCOPED_TRACE(name);
        KelFileFormat file;
        ASSERT_TRUE(file.loadFile(dir + "/" + name).good());
        for (E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit}) {
            const std::string saved = dir + "/kel_" + KelXfer(xfer).getXferID() + "_" + name;
            ASSERT_TRUE(file.saveFile(saved, xfer).good());
        }
    }
    // Raw values compared (get_item leaves them undecoded); spaces pad, so one trailing space
    // may come or go. The private UC value becomes UN where implicit VR cannot name its VR.
    RUN_PYDICOM("import pydicom\n"
                "def raw(ds):\n"
                "    out = {}\n"
                "    for tag in ds.keys():\n"
                "        e = ds.get_item(tag)\n"
                "        if ds[tag].VR == 'SQ':\n"
                "            for i, item in enumerate(ds[tag].value):\n"
                "                for k, v in raw(item).items():\n"
                "                    out[(tag, i, k)] = v\n"
                "        elif ds[tag].VR in ('UC', 'UN'):\n"
                "            v = e.value\n"
                "            if not isinstance(v, bytes): v = ds[tag].value.encode('latin-1')\n"
                "            out[tag] = v.rstrip(b' ')\n"
                "    return out\n"
                "for name in ['uc_explicit.dcm', 'uc_implicit.dcm', 'uc_big.dcm']:\n"
                "    a = raw(pydicom.dcmread('" + dir + "/' + name))\n"
                "    for syntax in ['1.2.840.10008.1.2.1', '1.2.840.10008.1.2']:\n"
                "        b = raw(pydicom.dcmread('" + dir + "/kel_' + syntax + '_' + name))\n"
                "        print(name, syntax, len(a), 'same' if a == b else repr((a, b))[:300])\n",
                &out);
    EXPECT_EQ(out, "uc_explicit.dcm 1.2.840.10008.1.2.1 5 same\n"
                   "uc_explicit.dcm 1.2.840.10008.1.2 5 same\n"
                   "uc_implicit.dcm 1.2.840.10008.1.2.1 4 same\n"
                   "uc_implicit.dcm 1.2.840.10008.1.2 4 same\n"
                   "uc_big.dcm 1.2.840.10008.1.2.1 5 same\n"
                   "uc_big.dcm 1.2.840.10008.1.2 5 same\n");
}

// ---------------------------------------------------------------------------------------
// Replacing the target file.

TEST(save, ExistingFilesKeepTheirPermissionBits)
{
    const std::string dir = freshDir("modes");
    const std::string path = dir + "/patient.dcm";
    KelFileFormat file;
    fill(file, "Doe^Jane");
    for (mode_t mode : {0600, 0640, 0604, 0755}) {
        SCOPED_TRACE(mode);
        ::unlink(path.c_str());
        ASSERT_TRUE(testutil::writeFile(path, "old"));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(file.saveFile(path).good());
        EXPECT_EQ(modeOf(path), mode);
        EXPECT_EQ(nameInFile(path), "Doe^Jane");
    }
    // A new file gets what the umask leaves of 0666.
    const mode_t mask = ::umask(027);
    ::unlink(path.c_str());
    ASSERT_TRUE(file.saveFile(path).good());
    ::umask(mask);
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_EQ(dirEntries(dir), std::set<std::string>{"patient.dcm"});
}

TEST(save, SymbolicLinksAreWrittenThrough)
{
    const std::string dir = freshDir("links");
    const std::string other = freshDir("links_target");
    const std::string target = other + "/target.dcm";
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::string>> links; ///< link name in dir, what it holds
    };
    const std::vector<Case> cases = {
        {"absolute", {{"abs.dcm", target}}},
        {"relative", {{"rel.dcm", "../links_target/target.dcm"}}},
        {"chain", {{"first.dcm", "second.dcm"}, {"second.dcm", target}}},
    };
    KelFileFormat file;
    fill(file, "Doe^Link");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &link : c.links) {
            ::unlink((dir + "/" + link.first).c_str());
            ASSERT_EQ(::symlink(link.second.c_str(), (dir + "/" + link.first).c_str()), 0);
        }
        for (bool exists : {true, false}) {
            SCOPED_TRACE(exists ? "target exists" : "dangling link");
            ::unlink(target.c_str());
            if (exists) {
                ASSERT_TRUE(testutil::writeFile(target, "old"));
                ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
            }
            const std::string path = dir + "/" + c.links.front().first;
            ASSERT_TRUE(file.saveFile(path).good());
            for (const auto &link : c.links) {
                struct stat st;
                ASSERT_EQ(::lstat((dir + "/" + link.first).c_str(), &st), 0);
                EXPECT_TRUE(S_ISLNK(st.st_mode)) << link.first;
            }
            EXPECT_EQ(nameInFile(target), "Doe^Link");
            if (exists) {
                EXPECT_EQ(modeOf(target), 0600u);
            }
            EXPECT_EQ(dirEntries(other), std::set<std::string>{"target.dcm"});
            EXPECT_EQ(dirEntries(dir).size(), c.links.size());
        }
        for (const auto &link : c.links)
            ::unlink((dir + "/" + link.first).c_str());
    }
    // The temporary file lies next to the target: a link to another file system works.
    struct stat here, shm;
    if (::stat(dir.c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev &&
        ::access("/dev/shm", W_OK) == 0) {
        const std::string away = "/dev/shm/korvid_save_" + std::to_string(::getpid()) + ".dcm";
        ASSERT_EQ(::symlink(away.c_str(), (dir + "/away.dcm").c_str()), 0);
        EXPECT_TRUE(file.saveFile(dir + "/away.dcm").good());
        EXPECT_EQ(nameInFile(away), "Doe^Link");
        ::unlink(away.c_str());
        ::unlink((dir + "/away.dcm").c_str());
    }
    // A loop of links is refused and leaves nothing behind.
    ASSERT_EQ(::symlink("loop_b", (dir + "/loop_a").c_str()), 0);
    ASSERT_EQ(::symlink("loop_a", (dir + "/loop_b").c_str()), 0);
    EXPECT_EQ(file.saveFile(dir + "/loop_a"), UtCondition(EC_CouldNotWriteFile));
    EXPECT_EQ(dirEntries(dir), (std::set<std::string>{"loop_a", "loop_b"}));
}

TEST(save, ReplacingTheTarget)
{
    const std::string dir = freshDir("replace");
    KelFileFormat file;
    fill(file, "Doe^New");

    // A name near the longest a directory entry may have.
    const std::string longName = dir + "/" + std::string(250, 'n') + ".dcm";
    ASSERT_TRUE(file.saveFile(longName).good());
    EXPECT_EQ(nameInFile(longName), "Doe^New");
    ::unlink(longName.c_str());

    // A save replaces the file: a hard link to the old one keeps the old content.
    const std::string path = dir + "/target.dcm", hard = dir + "/hard.dcm";
    ASSERT_TRUE(testutil::writeFile(path, "old content"));
    ASSERT_EQ(::link(path.c_str(), hard.c_str()), 0);
    ASSERT_TRUE(file.saveFile(path).good());
    EXPECT_EQ(nameInFile(path), "Doe^New");
    EXPECT_EQ(testutil::readFile(hard), "old content");
    ::unlink(hard.c_str());

    // Saving over the file that was loaded: the values loaded stay intact and the file
    // holds the new content.
    KelFileFormat loaded;
    ASSERT_TRUE(loaded.loadFile(path).good());
    ASSERT_TRUE(loaded.getDataset()->putAndInsertString(KelTagKey(0x0010, 0x0020), "PID-2").good());
    ASSERT_TRUE(loaded.saveFile(path).good());
    EXPECT_EQ(textOf(*loaded.getDataset(), 0x0010, 0x0010), "Doe^New");
    KelFileFormat back;
    ASSERT_TRUE(back.loadFile(path).good());
    EXPECT_EQ(textOf(*back.getDataset(), 0x0010, 0x0010), "Doe^New");
    EXPECT_EQ(textOf(*back.getDataset(), 0x0010, 0x0020), "PID-2");

    // A directory in the way, or a directory that is not there: an error, nothing left behind.
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    EXPECT_EQ(file.saveFile(dir + "/sub"), UtCondition(EC_CouldNotWriteFile));
    EXPECT_EQ(file.saveFile(dir + "/none/x.dcm"), UtCondition(EC_CouldNotWriteFile));
    EXPECT_EQ(dirEntries(dir), (std::set<std::string>{"sub", "target.dcm"}));
    EXPECT_EQ(dirEntries(dir + "/sub"), std::set<std::string>{});
    ::rmdir((dir + "/sub").c_str());

    // A file named without a directory is written in the current one.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    const UtCondition result = file.saveFile("plain.dcm");
    ASSERT_EQ(::chdir(cwd), 0);
    ASSERT_TRUE(result.good()) << result.text();
    EXPECT_EQ(nameInFile(dir + "/plain.dcm"), "Doe^New");
    EXPECT_EQ(dirEntries(dir), (std::set<std::string>{"plain.dcm", "target.dcm"}));
}

} // namespace
