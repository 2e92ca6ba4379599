/*
 * Writes the frame buffer to numbered, tone-mapped EXR files at intervals during a render and once
 * more at its end. The constructor reads the settings, picks the first slot and tests whether
 * files can be created at all. From then on tick() goes round the interval slots, while
 * saveFinal() picks among separate "end" files. A count of zero turns the matching kind off, and a
 * failed interval write sets m_count to zero, so later ticks return at once.
 */
#include "hostplugin/core/FrameBufferAutosave.h"

#include "core/api/IFrameBuffer.h"
#include "hostplugin/core/RenderOutputs.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

namespace Velmix {

namespace {

// Gives the file number 100000, far above ordinary slots, so the test for writing leaves real
// autosaves alone.
constexpr int PROBE_INDEX = 99999;

std::optional<std::filesystem::file_time_type> lastWriteTime(const FilePath& path) {
    std::error_code error;
    const std::filesystem::path native(path.nativeUtf8());
    if (!std::filesystem::is_regular_file(native, error)) {
        return std::nullopt;
    }
    const auto time = std::filesystem::last_write_time(native, error);
    if (error) {
        return std::nullopt;
    }
    return time;
}

/// Whether the file can be written: an existing file is opened for appending and left as it is,
/// a missing one is created and removed again.
bool canCreate(const FilePath& path) {
    const std::string native = path.nativeUtf8();
    std::error_code error;
    // Must come before fopen, which creates a missing file; otherwise the test file would look
    // like an old one and stay.
    const bool existed = std::filesystem::exists(native, error);
    std::FILE* file = std::fopen(native.c_str(), "ab");
    if (!file) {
        return false;
    }
    std::fclose(file);
    if (!existed) {
        std::filesystem::remove(native, error);
    }
    return true;
}

String quoted(const String& text) { return "\"" + text + "\""; }

} // namespace

FrameBufferAutosave::FrameBufferAutosave(MaxSettings& settings, const RenderParams& params,
                                         const FilePath& workingFolder, IStats* stats)
    : m_workingFolder(workingFolder), m_stats(stats) {
    // The setting is in minutes: 0.5 becomes 30000 ms.
    m_intervalMs = int(settings.get(RendererSetting::VFB_AUTOSAVE_INTERVAL).getFloat() * 60000.f);
    m_lastSave = Clock::now();
    m_baseName = settings.get(RendererSetting::VFB_AUTOSAVE_FILENAME).getString();
    // fileName() adds the number and the extension itself, so "Shot.EXR" is cut to "Shot".
    if (m_baseName.toLower().endsWith(".exr")) {
        m_baseName = m_baseName.substr(0, m_baseName.length() - 4);
    }
    // save() dereferences m_stats, so the counts are read only when it is present.
    if (settings.get(RendererSetting::VFB_AUTOSAVE_ENABLE).getBool() && !params.inMtlEdit && m_stats) {
        m_countEnd = settings.get(RendererSetting::VFB_AUTOSAVE_COUNT_END).getInt();
        m_count = settings.get(RendererSetting::VFB_AUTOSAVE_COUNT).getInt();
    }
    // With a count of zero this is -1, which tick() does not use because it returns first.
    m_nextSlot = chooseSlot(false, m_count);
    if (m_countEnd > 0 && !canCreate(fileName(true, PROBE_INDEX))) {
        logWarning(4, "Cannot create final autosave EXR file: " + quoted(m_baseName) + ".", LogAttachment(), 0);
    }
    if (m_count > 0 && !canCreate(fileName(false, PROBE_INDEX))) {
        logWarning(4,
                   "Cannot create autosave EXR file: " + quoted(m_baseName) +
                       ". Autosaving will be disabled for this render.",
                   LogAttachment(), 0);
        m_count = 0;
    }
}

// Index 0 gives "name_001.exr", final index 11 "name_end012.exr"; a relative name goes into the
// working folder.
FilePath FrameBufferAutosave::fileName(bool final, int index) const {
    String number = toString(index + 1);
    while (number.length() < 3) {
        number = "0" + number;
    }
    const String text = m_baseName + "_" + (final ? "end" : "") + number + ".exr";
    const FilePath path(text);
    if (std::filesystem::path(path.nativeUtf8()).is_absolute()) {
        return path;
    }
    return m_workingFolder / text;
}

// The first slot without a file wins, otherwise the one written longest ago; equal times keep the
// lower index. Returns -1 when n is zero.
int FrameBufferAutosave::chooseSlot(bool final, int n) const {
    int oldest = -1;
    std::filesystem::file_time_type oldestTime;
    for (int i = 0; i < n; ++i) {
        const auto time = lastWriteTime(fileName(final, i));
        if (!time) {
            return i;
        }
        if (oldest < 0 || *time < oldestTime) {
            oldest = i;
            oldestTime = *time;
        }
    }
    return oldest;
}

bool FrameBufferAutosave::save(IFrameBuffer* frameBuffer, const FilePath& path) const {
    return frameBuffer && saveToneMappedExr(*m_stats, path, frameBuffer);
}

void FrameBufferAutosave::tick(IFrameBuffer* frameBuffer, Clock::time_point now) {
    if (m_count <= 0 || now - m_lastSave < std::chrono::milliseconds(m_intervalMs)) {
        return;
    }
    const FilePath path = fileName(false, m_nextSlot);
    if (save(frameBuffer, path)) {
        // With three slots, 2 is followed by 0, overwriting the earliest of the round.
        m_nextSlot = (m_nextSlot + 1) % m_count;
    } else {
        logWarning(4,
                   "Cannot write autosave EXR file: " + quoted(path.genericStr()) +
                       ". Autosaving will be disabled for this render.",
                   LogAttachment(), 0);
        m_count = 0;
    }
    m_lastSave = now;
}

bool FrameBufferAutosave::saveFinal(IFrameBuffer* frameBuffer) {
    // Nothing to save counts as success; false means that a write failed.
    if (m_countEnd <= 0) {
        return true;
    }
    const FilePath path = fileName(true, chooseSlot(true, m_countEnd));
    if (save(frameBuffer, path)) {
        return true;
    }
    logWarning(4, "Cannot write final autosave EXR file: " + quoted(path.genericStr()) + ".", LogAttachment(), 0);
    return false;
}

} // namespace Velmix
