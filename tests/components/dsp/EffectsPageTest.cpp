// Keeps docs/effects.md equal to the effect table.
#include "components/dsp/EffectTable.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace brevasco::test {
namespace {

using namespace dsp;

/// The text above this line is written by hand.
constexpr std::string_view kMarker = "<!-- The rest is generated from components/dsp/EffectTable.cpp. -->\n";

const char* TypeName(PARAM_DT type) {
    // Built once, on the first call. The preset check has to come before the lookup, because at()
    // throws for a type that the map lacks.
    static const std::map<PARAM_DT, const char*> names{
        {PARAM_DT_UINT, "u32"},  {PARAM_DT_INT, "i32"},    {PARAM_DT_FLOAT, "f32"},       {PARAM_DT_DOUBLE, "f64"},
        {PARAM_DT_BOOL, "bool"}, {PARAM_DT_UINT64, "u64"}, {PARAM_DT_PROFILE, "profile"}, {PARAM_DT_RECORD, "record"}};
    return IsPresetType(type) ? "u32" : names.at(type);
}

void WriteParamRow(std::ostream& page, const EffectDescription& effect, size_t index) {
    // Indexed by the parameter's unit number, so the order here matters. With unit 1, a range of
    // -10 to 10 prints as "-10 to 10 dB", and a number past the end throws.
    constexpr std::array kUnits{"", " dB", " Hz", " ms", " %", " semitones", " frames", " s"};
    const ParamDescription& param = effect.params[index];
    page << "| " << index << " | " << param.name;
    if (param.attrId != 0)
        page << " (ATTRID " << param.attrId << ")";
    page << " | " << TypeName(param.type) << " | ";
    // A row without a settable plain value ends here, with its default left blank.
    if (param.role == ParamRole::ReadOnly || ParamTypeWidth(param.type) == 0) {
        page << (param.role == ParamRole::ReadOnly ? "read-only" : "") << " | |\n";
        return;
    }
    // Each preset leaves a trailing comma, which the initial value completes. Presets 1 A and 2 B
    // with initial 0 give "1 A, 2 B, 0 custom".
    if (param.role == ParamRole::Selector) {
        for (const Preset& preset : effect.presets)
            page << preset.number << ' ' << preset.name << ", ";
        page << param.initial << " custom";
    } else {
        page << param.min << " to " << param.max << kUnits.at(param.unit);
    }
    page << " | " << param.initial << " |\n";
}

std::string DescribeEffects() {
    std::ostringstream page;
    // The stream's default of 6 significant digits would print a floating-point 1234567 as
    // 1.23457e+06.
    page.precision(10);
    for (const EffectDescription* effect : EffectTable()) {
        page << "\n## " << effect->id << ": " << effect->name << "\n\n"
             << effect->summary << "\n\nGroup: " << EffectGroupNames()[static_cast<size_t>(effect->group)]
             << ". Input block: " << (effect->block == BlockSize::Chain ? "256 frames" : "0.1 s") << ".\n";
        if (!effect->params.empty())
            page << "\n| Index | Parameter | Type | Range | Default |\n|---|---|---|---|---|\n";
        // Reserved entries get no row but still count, so the printed index stays the one to pass
        // to the effect.
        for (size_t index = 0; index < effect->params.size(); ++index)
            if (std::string_view(effect->params[index].name) != kReservedParam.name)
                WriteParamRow(page, *effect, index);
    }
    return page.str();
}

TEST(EffectsPage, MatchesTheTable) {
    const std::wstring path = Wide(EFFECTS_PAGE);
    const std::string page = ReadBytes(path);
    // Has to stop the test here, since the position found is used below to cut the page.
    ASSERT_NE(page.find(kMarker), std::string::npos);
    // The handwritten part is taken over from the page itself, marker included, so only the
    // generated part can differ or be rewritten.
    const std::string expected = page.substr(0, page.find(kMarker) + kMarker.size()) + DescribeEffects();
    // Any value of the variable selects writing, and that run compares nothing.
    if (std::getenv("UPDATE_DOCS"))
        WriteBytes(path, expected);
    else
        EXPECT_EQ(page, expected) << "Run this test with UPDATE_DOCS=1 to write the page anew.";
}

}  // namespace
}  // namespace brevasco::test
