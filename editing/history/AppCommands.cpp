/*
 * Moves owned commands and null markers between the backs of two deques, so that redo retraces
 * undone steps in reverse. A new entry runs first and then empties the redo side. Commands belong
 * to no record, so finding a record's entry means counting markers alone.
 */
#include "editing/history/AppCommands.h"

#include <algorithm>

namespace brevasco {

MixerTrackCommand::~MixerTrackCommand() = default;

void MixerTrackCommand::Init(CBrevasco* kernel, const void*) {
    m_pKernel = kernel;
}

void MixerTrackCommand::SetEditType(uint32_t type) {
    m_EditNode.nRedoType = m_EditNode.nUndoType = type;
}

void AppCommandMgr::AddCommand(std::unique_ptr<AppCommand> command) {
    if (command)
        command->Execute();
    // The result of Execute is not looked at, so a command that returned false is still pushed.
    m_undo.push_back(std::move(command));
    m_redo.clear();
}

bool AppCommandMgr::Undo(bool flag) {
    if (m_undo.empty())
        return false;
    std::unique_ptr<AppCommand> entry = std::move(m_undo.back());
    // The move left a null pointer here, which would read as a marker if it stayed.
    m_undo.pop_back();
    const bool result = entry ? entry->Undo(flag) : false;
    m_redo.push_back(std::move(entry));
    return result;
}

bool AppCommandMgr::Redo() {
    if (m_redo.empty())
        return false;
    std::unique_ptr<AppCommand> entry = std::move(m_redo.back());
    m_redo.pop_back();
    const bool result = entry ? entry->Execute() : false;
    m_undo.push_back(std::move(entry));
    return result;
}

// For example, command, marker, command, marker becomes command, marker.
void AppCommandMgr::RemoveOldestUndo() {
    // Without a marker the stack holds no record's step, and the commands stay.
    if (const auto marker = std::find(m_undo.begin(), m_undo.end(), nullptr); marker != m_undo.end())
        m_undo.erase(m_undo.begin(), marker + 1);
}

void AppCommandMgr::RemoveOldestRedo() {
    if (!m_redo.empty())
        m_redo.pop_front();
}

void AppCommandMgr::RemoveMarkerOf(int32_t position, int32_t index) {
    // Both stacks hold their markers in the order of the records, the newest records' last.
    auto& stack = position <= index ? m_undo : m_redo;
    // With index 4, record 2 gives 2, so the undo markers of records 4 and 3 are passed over;
    // record 5 gives 0, the last redo marker.
    int64_t fromNewest = position <= index ? int64_t{index} - position : int64_t{position} - index - 1;
    for (auto entry = stack.end(); entry != stack.begin();) {
        --entry;
        if (*entry)
            continue;
        if (fromNewest-- == 0) {
            stack.erase(entry);
            return;
        }
    }
}

void AppCommandMgr::Clear() {
    m_redo.clear();
    m_undo.clear();
}

}  // namespace brevasco
