// The host's plug-in list and the plug-in it edits, with the system's own plug-ins.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <brevasco/WaveForm.h>
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/DisplayServer.h"
#include "tests/support/ForeignAllocations.h"
#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

namespace fs = std::filesystem;

const std::wstring kVst2 = L"/usr/lib/vst/ZamGEQ31-vst.so";
const std::wstring kVst3 = L"/usr/lib/vst3/ZamGEQ31.vst3";
/// An instrument: it hears nothing and gives two channels.
const std::wstring kInstrument = L"/usr/lib/vst/Kars-vst.so";
// Copies of the two strings above, so it has to stay below them: globals in one source file are
// initialised in the order they are written. Tests that loop over it expect the same results from
// both formats.
const std::wstring kPluginKinds[] = {kVst2, kVst3};

/// A host with a waveform, whose plug-in host object is the one for `path`.
struct PluginHost {
    // A failed import leaves `selected` false without calling the engine, because && stops at the
    // null check. The constructor raises no test failure itself, so a test that needs the instance
    // asserts `selected` first.
    explicit PluginHost(const std::wstring& plugin = kVst2) : path(plugin) {
        wave = host.Import(RampWav("ramp.wav", 2, 44'100, 4'410));
        selected = wave != nullptr && engine().SelectPluginInstance(wave, BV_PLUGIN_OWNER_WAVEFORM, path.c_str());
    }
    // Runs while `host` is still alive, since members are destroyed after this body. It releases
    // by path whether or not the selection succeeded, and also when the test has already released
    // the instance.
    ~PluginHost() {
        if (wave != nullptr)
            engine().ReleasePluginInstance(wave, BV_PLUGIN_OWNER_WAVEFORM, path.c_str());
    }
    IBrevasco& engine() { return host.Engine(); }

    // The vector is sized from the engine's count before the loop, so an entry that cannot be read
    // is reported as a failure and stays in its default state; the positions still match the
    // engine's indices.
    std::vector<VstPluginEntry> List() {
        std::vector<VstPluginEntry> list(engine().GetPluginCount());
        for (uint32_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(engine().GetPluginEntry(i, &list[i]), S_OK);
        return list;
    }

    ForeignAllocations foreign;  // first made, last gone
    std::wstring path;
    Host host;
    IWaveForm* wave = nullptr;
    // True when both the import and the selection worked. A path that names no plug-in, such as
    // /nowhere.so, leaves it false, and tests use that to get an engine with nothing selected.
    bool selected = false;
};

// The conversion stops at the first zero character, so what follows the terminator in the fixed
// array does not reach a comparison.
std::wstring PathOf(const VstPluginEntry& entry) {
    return entry.szPath;
}

std::vector<std::wstring> Paths(const std::vector<VstPluginEntry>& list) {
    std::vector<std::wstring> paths;
    for (const VstPluginEntry& entry : list)
        paths.push_back(PathOf(entry));
    return paths;
}

// A file that cannot be opened gives an empty string, not an error, so callers have to compare the
// size or content.
std::string Bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

/// The lines of a text file that iconv reads as UTF-16 little-endian.
std::vector<std::wstring> LinesByIconv(const std::string& path) {
    const std::string converted = TestPath("converted.txt");
    ChildProcess iconv({"iconv", "-f", "UTF-16LE", "-t", "UTF-8", path}, converted);
    // iconv exits with an error on a unit cut in half, so a zero status also shows that the file
    // holds whole 16-bit units.
    EXPECT_EQ(iconv.Wait(), 0);
    std::vector<std::wstring> lines;
    std::ifstream file(converted);
    for (std::string line; std::getline(file, line);) {
        // getline has already taken the \n, so a \r left at the end shows that the line was closed
        // by \r\n. An empty line fails here too, because it has no \r.
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Widens byte by byte, which is right for ASCII paths; a character that takes several
        // bytes in UTF-8 would come out as several wide characters.
        lines.emplace_back(line.begin(), line.end());
    }
    return lines;
}

// Writes the low byte first and no byte order mark: u'A', 0x0041, becomes the bytes 41 00. With
// `oddByte` one more byte follows, half of a unit that never ends.
void WriteUtf16(const std::string& path, const std::u16string& text, bool oddByte = false) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    if (oddByte)
        bytes += 'x';
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each wide character is narrowed to one 16-bit unit with no surrogate pairs, so the text must
// stay within what a single unit can hold.
std::u16string Utf16(const std::wstring& ascii) {
    return {ascii.begin(), ascii.end()};
}

TEST(Plugins, ScansTheSystemsFoldersAndReloadsTheSavedList) {
    PluginHost first;
    ASSERT_TRUE(first.selected);
    IBrevasco& engine = first.engine();
    ASSERT_EQ(engine.ScanPluginFolder(L"/usr/lib/vst"), S_OK);
    ASSERT_EQ(engine.ScanPluginFolder(L"/usr/lib/vst3"), S_OK);
    const std::vector<VstPluginEntry> scanned = first.List();
    const std::vector<std::wstring> paths = Paths(scanned);
    // A bundle is listed as itself, a module by its file.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), kVst2), 1);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), kVst3), 1);
    for (const VstPluginEntry& entry : scanned) {
        SCOPED_TRACE(Narrow(entry.szPath));
        EXPECT_NE(entry.szEffectName[0], L'\0');
        const fs::path path(Narrow(entry.szPath));
        EXPECT_TRUE(path.extension() == ".so" || path.extension() == ".vst3");
        // A path with something after ".vst3/" would mean that the scan went inside a bundle and
        // listed the module it holds.
        EXPECT_EQ(path.string().find(".vst3/"), std::string::npos);
    }
    // Modules of the VST 2.4 folder come first, in name order, and are modules of that folder.
    std::set<std::wstring> modules;
    for (const fs::directory_entry& file : fs::recursive_directory_iterator("/usr/lib/vst"))
        if (file.path().extension() == ".so")
            modules.insert(file.path().wstring());
    // Splits the list at the first path of the second folder. The count of kVst3 above has already
    // shown that there is one, so the last check below does not pass on an empty range.
    const auto vst3 = std::find_if(paths.begin(), paths.end(),
                                   [](const std::wstring& p) { return p.starts_with(L"/usr/lib/vst3/"); });
    // Compares by character value, so upper-case names come before lower-case ones, whatever the
    // locale.
    EXPECT_TRUE(std::is_sorted(paths.begin(), vst3));
    EXPECT_TRUE(std::all_of(paths.begin(), vst3, [&](const std::wstring& p) { return modules.contains(p); }));
    EXPECT_TRUE(std::all_of(vst3, paths.end(), [](const std::wstring& p) { return p.ends_with(L".vst3"); }));

    const std::string list = TestPath("plugins.txt");
    ASSERT_EQ(engine.SavePluginList(TestPathW("plugins.txt").c_str()), S_OK);
    // The saved file holds one path per line in list order, and none of the names.
    EXPECT_EQ(LinesByIconv(list), paths);
    // Each path costs two bytes per character plus four for \r\n. The 28 characters of kVst2 make
    // 2 * (28 + 2) = 60 bytes. An exact total leaves no room for a mark at the start or a
    // terminator at the end.
    size_t expectedBytes = 0;
    for (const std::wstring& path : paths)
        expectedBytes += 2 * (path.size() + 2);
    const std::string bytes = Bytes(list);
    EXPECT_EQ(bytes.size(), expectedBytes);
    EXPECT_NE(bytes.substr(0, 2), std::string("\xFF\xFE"));

    // A second engine, made while the first is still alive, starts with its own list. The file
    // gives it paths alone, so the effect, vendor and product names compared below have to be
    // found again from those paths.
    PluginHost second;
    ASSERT_TRUE(second.selected);
    ASSERT_EQ(second.engine().LoadPluginList(TestPathW("plugins.txt").c_str()), S_OK);
    const std::vector<VstPluginEntry> loaded = second.List();
    ASSERT_EQ(loaded.size(), scanned.size());
    for (size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(PathOf(loaded[i]), PathOf(scanned[i]));
        EXPECT_EQ(std::wstring(loaded[i].szEffectName), std::wstring(scanned[i].szEffectName));
        EXPECT_EQ(std::wstring(loaded[i].szVendor), std::wstring(scanned[i].szVendor));
        EXPECT_EQ(std::wstring(loaded[i].szProduct), std::wstring(scanned[i].szProduct));
    }
}

TEST(Plugins, TheListReaderTakesOnlyModulesThatOpen) {
    PluginHost plugins;
    ASSERT_TRUE(plugins.selected);
    // The upper-case extension is deliberate input: the reader has to accept .SO as well as .so.
    const std::wstring copy = TestPathW("Copy.SO");
    fs::copy_file(Narrow(kVst2), Narrow(copy));
    std::ofstream(TestPath("broken.so")) << "not a module";
    std::ofstream(TestPath("notes.txt")) << "text";
    // Four paths, of which one can be loaded: the first does not exist, the second has the wrong
    // extension, the third has the right extension but is plain text. The bare \n and the empty
    // line after the third must not hide the fourth.
    const std::u16string text = Utf16(TestPathW("missing.so") + L"\r\n" + TestPathW("notes.txt") + L"\r\n" +
                                      TestPathW("broken.so") + L"\n\r\n" + copy + L"\r\n");
    // The text ends with a stray single byte, which must neither fail the load nor add an entry.
    WriteUtf16(TestPath("list.txt"), text, true);
    ASSERT_EQ(plugins.engine().LoadPluginList(TestPathW("list.txt").c_str()), S_OK);
    EXPECT_EQ(Paths(plugins.List()), std::vector<std::wstring>{copy});

    EXPECT_EQ(plugins.engine().LoadPluginList(TestPathW("absent.txt").c_str()), E_INVALIDARG);
    EXPECT_EQ(plugins.engine().ScanPluginFolder(TestPathW("absent").c_str()), E_INVALIDARG);
    // With nothing selected, a readable list and an existing folder are still refused, and with
    // E_UNEXPECTED. That keeps a missing selection apart from a bad path, which gives E_INVALIDARG
    // above.
    PluginHost unselected(L"/nowhere.so");
    EXPECT_FALSE(unselected.selected);
    EXPECT_EQ(unselected.engine().LoadPluginList(TestPathW("list.txt").c_str()), E_UNEXPECTED);
    EXPECT_EQ(unselected.engine().ScanPluginFolder(TestPathW().c_str()), E_UNEXPECTED);
    EXPECT_EQ(unselected.engine().OpenPlugin(kVst2.c_str()), E_UNEXPECTED);
}

TEST(Plugins, TheScanEntersSubfoldersOnceAndTakesBundlesWhole) {
    PluginHost plugins;
    ASSERT_TRUE(plugins.selected);
    const fs::path top = Narrow(TestPathW("scan"));
    fs::create_directories(top / "inner");
    fs::copy_file(Narrow(kVst2), top / "inner" / "eq.so");
    // The link leads back to the top folder. A scan that followed it without noticing would find
    // eq.so again as inner/loop/inner/eq.so, and so on.
    fs::create_directory_symlink(top, top / "inner" / "loop");
    // A bundle is named for the module inside it.
    fs::create_directory_symlink(Narrow(kVst3), top / "ZamGEQ31.vst3");
    // The order is part of the check, and the bundle is expected under the path of its link, not
    // under the folder that the link points to.
    const std::vector<std::wstring> expected = {(top / "ZamGEQ31.vst3").wstring(), (top / "inner" / "eq.so").wstring()};
    ASSERT_EQ(plugins.engine().ScanPluginFolder(top.wstring().c_str()), S_OK);
    EXPECT_EQ(Paths(plugins.List()), expected);
    // A second scan lists them again.
    ASSERT_EQ(plugins.engine().ScanPluginFolder(top.wstring().c_str()), S_OK);
    // Two entries from each scan make four: scanning does not drop duplicates, unlike
    // AddPluginEntry in the next test.
    EXPECT_EQ(plugins.engine().GetPluginCount(), 4u);
}

TEST(Plugins, EntriesAreListedOncePerExactPath) {
    PluginHost plugins;
    IBrevasco& engine = plugins.engine();
    // Neither file is a real module, yet both are accepted below, so adding an entry does not
    // depend on the module opening. The names differ in case alone, which needs a file system that
    // tells them apart.
    std::ofstream(TestPath("a.so")) << "a";
    std::ofstream(TestPath("A.so")) << "A";
    VstPluginEntry entry;
    // copy() writes no terminator, so the test relies on the entry starting out zeroed; MAX_PATH -
    // 1 keeps the last element free for the closing zero.
    TestPathW("a.so").copy(entry.szPath, MAX_PATH - 1);
    // A value that the call cannot return here, so reading 0 afterwards proves that the index was
    // written.
    uint32_t index = 99;
    EXPECT_EQ(engine.AddPluginEntry(&entry, &index), S_OK);
    EXPECT_EQ(index, 0u);
    // A repeated path answers 1 and not an error code. The exact comparison matters, since
    // SUCCEEDED accepts any value that is not negative.
    EXPECT_EQ(engine.AddPluginEntry(&entry, &index), 1);
    VstPluginEntry upper;
    TestPathW("A.so").copy(upper.szPath, MAX_PATH - 1);
    EXPECT_EQ(engine.AddPluginEntry(&upper, &index), S_OK);
    EXPECT_EQ(index, 1u);
    VstPluginEntry missing;
    TestPathW("b.so").copy(missing.szPath, MAX_PATH - 1);
    EXPECT_EQ(engine.AddPluginEntry(&missing, nullptr), E_INVALIDARG);
    EXPECT_EQ(engine.AddPluginEntry(nullptr, nullptr), E_INVALIDARG);
    ASSERT_EQ(engine.GetPluginCount(), 2u);
    VstPluginEntry out;
    // With two entries the valid indices are 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(engine.GetPluginEntry(2, &out), E_INVALIDARG);
    EXPECT_EQ(engine.RemovePluginEntry(2), E_INVALIDARG);
    EXPECT_EQ(engine.RemovePluginEntry(0), S_OK);
    // Removing entry 0 closes the gap: A.so, added at index 1, is now found at 0.
    ASSERT_EQ(engine.GetPluginEntry(0, &out), S_OK);
    EXPECT_EQ(PathOf(out), TestPathW("A.so"));

    ASSERT_EQ(engine.RemovePluginEntry(0), S_OK);
    ASSERT_EQ(engine.SavePluginList(TestPathW("empty.txt").c_str()), S_OK);
    // An empty list is saved as a file of no bytes at all, and the save still succeeds.
    EXPECT_EQ(fs::file_size(TestPath("empty.txt")), 0u);
    EXPECT_EQ(engine.SavePluginList(TestPathW("absent/list.txt").c_str()), 5);
}

TEST(Plugins, OpensEachKindAndSetsAParameter) {
    for (const std::wstring& path : kPluginKinds) {
        SCOPED_TRACE(Narrow(path));
        PluginHost plugins(path);
        ASSERT_TRUE(plugins.selected);
        IBrevasco& engine = plugins.engine();
        OpenVstPluginInfo open;
        path.copy(open.szPath, MAX_PATH - 1);
        ASSERT_TRUE(plugins.host.Send(BV_CMD_OPEN_VST_PLUGIN, open));
        // The host's command has just opened it, and opening the same path again answers 1, for
        // already open.
        EXPECT_EQ(engine.OpenPlugin(path.c_str()), 1);
        VstPluginState state;
        ASSERT_EQ(engine.GetPluginState(&state), S_OK);
        // Guards the subtraction below: with no parameters, 0 - 1 in unsigned arithmetic would
        // give 4294967295 as the last index.
        ASSERT_GT(state.nParamCount, 0u);
        EXPECT_EQ(state.fHasEditor, 1.0f);
        VstPluginEntry names;
        ASSERT_EQ(engine.GetOpenPluginNames(&names), S_OK);
        EXPECT_EQ(std::wstring(names.szEffectName), L"ZamGEQ31");

        const uint32_t last = state.nParamCount - 1;
        VstParamInfo set;
        set.nIndex = last;
        set.fValue = 0.75f;
        ASSERT_EQ(engine.SetPluginParameter(&set), S_OK);
        // Setting a value also fills in the name and display text of the struct passed in, which
        // the read below has to match.
        EXPECT_NE(set.szName[0], L'\0');
        VstParamInfo got;
        got.nIndex = last;
        ASSERT_EQ(engine.GetPluginParameter(&got), S_OK);
        // The value passes through the plug-in and back, so a small rounding difference is
        // allowed.
        EXPECT_NEAR(got.fValue, 0.75f, 1e-3);
        EXPECT_EQ(std::wstring(got.szName), std::wstring(set.szName));
        EXPECT_EQ(std::wstring(got.szDisplay), std::wstring(set.szDisplay));

        VstParamInfo beyond;
        // Indices run from 0 to nParamCount - 1, so the count itself is the first invalid one.
        beyond.nIndex = state.nParamCount;
        EXPECT_TRUE(FAILED(engine.SetPluginParameter(&beyond)));
        EXPECT_TRUE(FAILED(engine.GetPluginParameter(&beyond)));
        EXPECT_EQ(engine.SetPluginParameter(nullptr), E_FAIL);

        // The waveform's own instance of the plug-in is reached without selecting it.
        VstParamInfo other;
        other.nIndex = 0;
        other.fValue = 0.5f;
        EXPECT_EQ(engine.SetPluginParameterEx(plugins.wave, &other, path.c_str()), S_OK);
        EXPECT_TRUE(engine.HasPluginInstance(plugins.wave, BV_PLUGIN_OWNER_WAVEFORM, path.c_str()));
        EXPECT_EQ(engine.SetPluginParameterEx(plugins.wave, &other, L"/nowhere.so"), E_FAIL);

        ASSERT_TRUE(plugins.host.Send(BV_CMD_CLOSE_VST_PLUGIN));
        // Once the plug-in is closed, even an index that worked before is refused.
        EXPECT_TRUE(FAILED(engine.GetPluginParameter(&got)));
        EXPECT_EQ(engine.ClosePluginEditor(), E_FAIL);
        // The fixture's destructor repeats this release at the end of the turn, so the call also
        // runs with the instance already gone.
        engine.ReleasePluginInstance(plugins.wave, BV_PLUGIN_OWNER_WAVEFORM, path.c_str());
        // The released instance was the selected one, so no slot reaches it any more.
        EXPECT_EQ(engine.OpenPlugin(path.c_str()), E_UNEXPECTED);
    }
}

TEST(Plugins, AdmissionWantsAsManyOutputsAsInputs) {
    PluginHost plugins;
    ASSERT_TRUE(plugins.selected);
    // The 7 is a marker. The call must leave it in front and append two numbers, inputs and then
    // outputs, giving {7, 0, n} with n above zero.
    std::vector<uint32_t> counts = {7};
    ASSERT_TRUE(SUCCEEDED(plugins.engine().GetVSTChannelCounts(kInstrument.c_str(), &counts)));
    // Appended to what was there: no input, some output.
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[0], 7u);
    EXPECT_EQ(counts[1], 0u);
    EXPECT_GT(counts[2], 0u);
    // Local copies, because the command takes a pointer to characters that may be written and the
    // constants give none.
    std::wstring instrument = kInstrument;
    std::wstring effect = kVst3;
    EXPECT_FALSE(plugins.host.Send(BV_CMD_VERIFY_VST_PLUGIN, instrument.data()));
    EXPECT_TRUE(plugins.host.Send(BV_CMD_VERIFY_VST_PLUGIN, effect.data()));
    std::wstring text = TestPathW("notes.so");
    std::ofstream(Narrow(text)) << "text";
    EXPECT_FALSE(plugins.host.Send(BV_CMD_VERIFY_VST_PLUGIN, text.data()));

    // Opening by path lists the plug-in once; one that does not open is not listed.
    EXPECT_TRUE(plugins.host.Send(BV_CMD_OPEN_VST_PLUGIN_ENTRY, effect.data()));
    EXPECT_TRUE(plugins.host.Send(BV_CMD_OPEN_VST_PLUGIN_ENTRY, effect.data()));
    EXPECT_FALSE(plugins.host.Send(BV_CMD_OPEN_VST_PLUGIN_ENTRY, text.data()));
    const std::vector<VstPluginEntry> list = plugins.List();
    // One entry after two successful opens. The plug-in that the fixture selected is not in the
    // list either, so selecting and verifying add nothing to it.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(PathOf(list[0]), kVst3);
    EXPECT_EQ(std::wstring(list[0].szEffectName), L"ZamGEQ31");
    // An instrument hears nothing, so it is no effect.
    EXPECT_EQ(plugins.engine().OpenPlugin(kInstrument.c_str()), E_FAIL);
    OpenVstPluginInfo open;
    kInstrument.copy(open.szPath, MAX_PATH - 1);
    EXPECT_FALSE(plugins.host.Send(BV_CMD_OPEN_VST_PLUGIN, open));
}

/// Both channels of the whole waveform.
std::vector<float> Samples(IWaveForm& wave) {
    // The channels lie one after the other, not interleaved: sample i of channel c is at c * total
    // + i. The test below depends on this to reach the second channel.
    std::vector<float> samples;
    for (int32_t c = 0; c < 2; ++c)
        for (int64_t i = 0; i < wave.GetTotalSample(); ++i)
            samples.push_back(wave.GetSample(i, c, false));
    return samples;
}

// Measures the first channel, with both ends included, so 1100 to 2900 covers 1801 samples. `last`
// must not be below `first`, or the division has no samples to count.
double Rms(IWaveForm& wave, int64_t first, int64_t last) {
    double sum = 0;
    for (int64_t i = first; i <= last; ++i) {
        const double value = wave.GetSample(i, 0, false);
        sum += value * value;
    }
    return std::sqrt(sum / static_cast<double>(last - first + 1));
}

// The equaliser's master gain at its lowest turns the selection down; undo brings back every sample.
TEST(Plugins, APlugInIsAppliedToASelectionAndUndone) {
    for (const std::wstring& path : kPluginKinds) {
        SCOPED_TRACE(Narrow(path));
        PluginHost plugins(path);
        ASSERT_TRUE(plugins.selected);
        IBrevasco& engine = plugins.engine();
        IWaveForm& wave = *plugins.wave;
        const std::vector<float> before = Samples(wave);
        VstPluginState state;
        ASSERT_EQ(engine.GetPluginState(&state), S_OK);
        VstParamInfo gain;
        // Searches by name, since the index may differ between the two formats. Leaving out the
        // first letter matches both "Master" and "master". Running past the last parameter makes
        // the read fail and ends the test; on a match the break keeps nIndex for the set below.
        for (gain.nIndex = 0; gain.nIndex < 64; ++gain.nIndex) {
            ASSERT_EQ(engine.GetPluginParameter(&gain), S_OK);
            if (std::wstring(gain.szName).find(L"aster") != std::wstring::npos)
                break;
        }
        gain.fValue = 0.0f;
        ASSERT_EQ(engine.SetPluginParameter(&gain), S_OK);

        ApplyDSPParam apply;
        apply.nKind = BV_EFFECT_KIND_PLUGIN;
        apply.llFirst = 1'000;
        // The last sample belongs to the selection: 3000 may change, while 3001 is checked below
        // as untouched.
        apply.llLast = apply.llEnd = 3'000;
        ASSERT_TRUE(plugins.host.Send(BV_CMD_APPLY_DSP, apply));
        ASSERT_EQ(wave.GetTotalSample(), 4'410);
        // Keeps 100 samples away from each edge of the selection, so that a short transition there
        // does not count. The quiet part must be below a tenth of the level of the untouched end.
        EXPECT_LT(Rms(wave, 1'100, 2'900), 0.1 * Rms(wave, 3'100, 4'409));
        const std::vector<float> after = Samples(wave);
        // The first and last samples of the waveform and the two direct neighbours of the
        // selection, where an error of one in the range would show.
        for (const int64_t outside : {int64_t{0}, int64_t{999}, int64_t{3'001}, int64_t{4'409}}) {
            EXPECT_EQ(after[static_cast<size_t>(outside)], before[static_cast<size_t>(outside)]) << outside;
            EXPECT_EQ(after[static_cast<size_t>(4'410 + outside)], before[static_cast<size_t>(4'410 + outside)]);
        }

        ASSERT_TRUE(plugins.host.Send(BV_CMD_WAVE_UNDO));
        // Exact equality over both channels: undo has to restore the stored values, not compute
        // them back from the quieter ones.
        EXPECT_EQ(Samples(wave), before);
    }
}

// A plug-in instance that the host selected and never gave back goes with the engine, module and all: left to the
// process's exit, it would be torn down after the module's own globals.
TEST(Plugins, AnInstanceThatTheHostKeepsGoesWithTheEngine) {
    const std::wstring path = L"/usr/lib/vst/3BandEQ-vst.so";
    {
        // A plain Host and not PluginHost, whose destructor would release the instance and leave
        // nothing for the engine to clean up.
        Host host;
        IWaveForm* wave = host.Import(RampWav("ramp.wav", 2, 44'100, 4'410));
        ASSERT_NE(wave, nullptr);
        ASSERT_TRUE(host.Engine().SelectPluginInstance(wave, BV_PLUGIN_OWNER_WAVEFORM, path.c_str()));
        // A handle that finds the module counts as a reference of its own.
        void* held = dlopen(Narrow(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(held, nullptr) << "the instance holds its module";
        // Gives back the reference that dlopen has just added; otherwise this test itself would
        // keep the module mapped and the check after the block would fail.
        dlclose(held);
    }
    // RTLD_NOLOAD never loads anything, so null means that the module is no longer in the process.
    // The host has been destroyed at the closing brace above.
    void* left = dlopen(Narrow(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(left, nullptr);
    if (left != nullptr)
        dlclose(left);
}

// ---- The editor in the host's window ----

/// The children of a window, bottom of the stack first.
std::vector<Window> Children(::Display* display, Window parent) {
    Window root = 0;
    Window above = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> list;
    // A window without children gives a null array, and a failed query gives status 0. Both end as
    // an empty list, which callers cannot tell apart.
    if (XQueryTree(display, parent, &root, &above, &children, &count) != 0 && children != nullptr) {
        list.assign(children, children + count);
        XFree(children);
    }
    return list;
}

/// Whether the window shows more than one colour.
bool HasDrawn(::Display* display, Window window, int width, int height) {
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool drawn = false;
    // Compares every third pixel in both directions with the top left one, and stops at the first
    // difference. A window filled with one colour counts as not drawn.
    for (int y = 0; y < height && !drawn; y += 3)
        for (int x = 0; x < width && !drawn; x += 3)
            drawn = XGetPixel(image, x, y) != first;
    XDestroyImage(image);
    return drawn;
}

/// Waits, a minute at most, for what only the plug-in's own threads and timers bring about.
template <class Condition>
bool Eventually(Condition condition) {
    // The steady clock is not moved by changes to the system time. The condition is tested before
    // the limit, so it gets at least one try.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Without a display the editor is refused, and the plug-in, which would crash opening one, is never asked.
TEST(PluginEditor, WithoutADisplayNoneOpens) {
    const char* display = std::getenv("DISPLAY");
    // Copied before unsetenv, because the pointer from getenv may not stay valid once the
    // environment changes. Below, the pointer is merely compared with null, so that a variable
    // that was unset stays unset.
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    {
        // The inner block destroys the host before DISPLAY is put back, so its teardown also runs
        // without a display.
        PluginHost plugins(L"/usr/lib/vst/3BandEQ-vst.so");
        ASSERT_TRUE(plugins.selected);
        IBrevasco& engine = plugins.engine();
        ASSERT_EQ(engine.OpenPlugin(plugins.path.c_str()), 1);
        WindowRect rect;
        EXPECT_EQ(engine.GetPluginEditorRect(&rect), E_FAIL);
        // Taking the parent handle succeeds even here; the refusal comes when the editor is to be
        // opened.
        ASSERT_EQ(engine.SetPluginParentWindow(0x200001), S_OK);
        EXPECT_EQ(engine.OpenPluginEditor(&rect), E_FAIL);
        const PluginEditorPlacement placement{0, 0, 0};
        // Gives no result to check: the test passes if the call returns without bringing the
        // process down.
        engine.PlacePluginEditor(0x200001, &placement, true, 1.0f);
    }
    if (display != nullptr)
        setenv("DISPLAY", saved.c_str(), 1);
}

TEST(PluginEditor, OpensInsideTheHostsWindowAndClosesAgain) {
    [[maybe_unused]] const ForeignAllocations foreign;
    // What an editor and the graphics libraries it loads keep from other threads is reachable from their globals only
    // while they are mapped, and the leak check runs after they are unloaded: the test holds them to the end.
    for (const char* module :
         {"/usr/lib/vst/ZamGEQ31-vst.so", "/usr/lib/vst3/ZamGEQ31.vst3/Contents/x86_64-linux/ZamGEQ31.so",
          "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(module, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    TestDisplayServer server;
    ASSERT_TRUE(server.IsReady());
    ::Display* display = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(display, nullptr);
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1000, 700, 0, 0, 0);
    XMapWindow(display, parent);
    // Waits until the server has handled the requests, so the parent exists before a window is
    // placed in it over another connection.
    XSync(display, False);

    for (const std::wstring& path : kPluginKinds) {
        SCOPED_TRACE(Narrow(path));
        PluginHost plugins(path);
        ASSERT_TRUE(plugins.selected);
        IBrevasco& engine = plugins.engine();
        // The selected instance holds the plug-in open already.
        ASSERT_EQ(engine.OpenPlugin(path.c_str()), 1);
        WindowRect measured;
        ASSERT_EQ(engine.GetPluginEditorRect(&measured), S_OK);
        // Measuring must leave no window behind. In the second turn this also shows that the first
        // plug-in's editor is gone.
        ASSERT_TRUE(Children(display, parent).empty());

        const PluginEditorPlacement placement{10, 20, 0};
        engine.PlacePluginEditor(parent, &placement, false, 1.0f);
        std::vector<Window> children = Children(display, parent);
        ASSERT_EQ(children.size(), 1u);
        XWindowAttributes editor{};
        ASSERT_NE(XGetWindowAttributes(display, children[0], &editor), 0);
        EXPECT_EQ(editor.width, measured.right - measured.left);
        EXPECT_EQ(editor.height, measured.bottom - measured.top);
        // An editor that reaches 491 with its left offset stays at 10; a narrower one is centred
        // within 491. Width 481 gives 10, since 481 + 10 is 491, while width 400 gives (491 - 400)
        // / 2 = 45, rounded down.
        const int expectedLeft = editor.width + 10 >= 491 ? 10 : (491 - editor.width) / 2;
        EXPECT_EQ(editor.x, expectedLeft);
        EXPECT_EQ(editor.y, 20);
        EXPECT_TRUE(Eventually([&] { return HasDrawn(display, children[0], editor.width, editor.height); }));

        // In place already: nothing is opened a second time.
        engine.PlacePluginEditor(parent, &placement, false, 1.0f);
        // Compares window handles and not just their number, so an editor closed and opened anew
        // would be noticed.
        EXPECT_EQ(Children(display, parent), children);

        ASSERT_EQ(engine.ClosePluginEditor(), S_OK);
        // The window may disappear a little after the call returns, so the test polls for it.
        EXPECT_TRUE(Eventually([&] { return Children(display, parent).empty(); }));
        ASSERT_TRUE(plugins.host.Send(BV_CMD_CLOSE_VST_PLUGIN));
    }
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
}

}  // namespace
}  // namespace brevasco::test
