/*
 * Turns tables of rows into positioned dialog controls. The small builder functions only fill Cell
 * and Row values; LayOut then hands them to a Placer, which walks the rows from top to bottom and
 * appends controls to the template's list. The walk is recursive: group boxes and column cells
 * send their own rows back through the same routine with narrower edges. Each step returns the
 * bottom it reached, and that value drives the next row's position, the box heights and finally
 * the template's height.
 */
#include "hostutils/PluginTemplate/DialogRows.h"

#include "base/common/Exception.h"
#include "host/objects/HostText.h"
#include "host/ui/CustomControls.h"

#include <algorithm>

namespace Velmix::DialogRows {

using namespace Host;

namespace {

// The zero x and width are placeholders that Placer fills in later, while dy travels in the
// control's y as an offset from the top of the line.
Cell single(int id, const MCHAR* className, const MCHAR* text, int width, int height, DWORD style, int dy = 0,
            int span = 0) {
    Cell cell;
    cell.width = width;
    cell.control = MakeDialogControl(id, className, text, 0, dy, 0, height, style);
    cell.span = span;
    return cell;
}

// Keeps references to the control list, spacing and title, so it must not outlive the LayOut call
// that owns or receives them.
class Placer {
public:
    Placer(std::vector<DialogControl>& out, const Spacing& spacing, const MSTR& title)
        : m_out(out), m_spacing(spacing), m_title(title) {}

    /// Places rows between left and right from top; returns the bottom of the last one.
    int rows(const std::vector<Row>& rows, int left, int right, int top) {
        int bottom = top;
        int y = top;
        for (const Row& row : rows) {
            bottom = row.box || !row.groupTitle.empty() ? group(row, left, right, y) : line(row, left, right, y);
            // Gaps move only the next row's start, so the last row's gap never counts in the
            // returned bottom. With lineGap 3, a bottom of 14 and gapBelow 6 put the next row at
            // 23.
            y = bottom + m_spacing.lineGap + row.gapBelow;
        }
        return bottom;
    }

private:
    int group(const Row& row, int left, int right, int top) {
        // The box reaches a little beyond the lines around it; its own lines sit inside its frame
        // and below its title.
        const std::size_t box = m_out.size();
        // The box goes in before its contents, which fixes its place in the tab order. Its height
        // is still unknown, and it is later reached by index because the nested rows append to the
        // same vector and may reallocate it.
        m_out.push_back(MakeDialogControl(0, WC_BUTTON, row.groupTitle.c_str(), left - 2, top, right - left + 4, 0,
                                          BS_GROUPBOX));
        const int indent = m_spacing.groupIndent;
        const int inner = rows(row.rows, left + indent, right - indent, top + 11);
        // For a box at top 17 holding one 10-unit line, the line runs from 28 to 38, so the height
        // is 38 + 4 - 17 = 25 and the box ends at 42.
        m_out[box].height = inner + 4 - top;
        return inner + 4;
    }

    int line(const Row& row, int left, int right, int top) {
        const int count = int(row.cells.size());
        int fixed = 0;
        int shared = 0;
        for (const Cell& cell : row.cells) {
            fixed += cell.width;
            shared += cell.width == 0;
        }
        // The max keeps a line without cells from counting -1 gaps.
        const int free = right - left - fixed - m_spacing.cellGap * std::max(count - 1, 0);
        // Every shared cell needs at least one unit, whereas a line of fixed cells may fill its
        // room exactly. In a room of 88, a 90-unit label beside a shared button leaves 88 - 90 - 2
        // = -4, reported as 4 + 1 = 5 units too wide.
        if (free < shared || (shared == 0 && free < 0)) {
            throw Exception("A line of dialog " + fromHost(m_title) + " is " + toString(-free + shared) +
                            " units too wide");
        }
        int bottom = top;
        int x = left;
        int sharesLeft = shared;
        int freeLeft = free;
        for (const Cell& cell : row.cells) {
            int width = cell.width;
            if (width == 0) {
                // Dividing what remains by the shares that remain passes rounding on to later
                // cells, so the line ends exactly at its right edge: 100 units over three cells
                // become 33, 33 and 34.
                width = freeLeft / sharesLeft;
                freeLeft -= width;
                --sharesLeft;
            }
            // The tallest cell sets the line's bottom; a line without cells keeps its top and adds
            // only the gaps below it.
            bottom = std::max(bottom, place(cell, x, top, width));
            x += width + m_spacing.cellGap;
        }
        return bottom;
    }

    /// Places one cell; returns its bottom.
    int place(const Cell& cell, int x, int top, int width) {
        switch (cell.kind) {
        case Cell::CONTROL: {
            DialogControl c = cell.control;
            c.x = x;
            c.y = top + cell.control.y;
            c.width = width;
            m_out.push_back(c);
            // A non-zero span replaces the real extent, so a drop-down list 80 units high takes
            // only 12 from its line.
            return top + (cell.span ? cell.span : cell.control.y + cell.control.height);
        }
        case Cell::SPINNER: {
            DialogControl field = cell.control;
            field.x = x;
            field.y = top;
            // Nine units are held back for the arrows: 8 for their width and 1 as a gap. A 41-unit
            // cell at x = 58 has its field from 58 to 90 and its arrows from 91 to 99.
            field.width = width - 9;
            m_out.push_back(field);
            m_out.push_back(MakeDialogControl(cell.spinnerId, SPINNERWINDOWCLASS, u"", x + width - 8, top, 8,
                                              field.height));
            return top + field.height;
        }
        case Cell::COLUMN:
            // The column's controls are all appended before the next cell's, so tab order runs
            // down a column first. A nested line too wide for the column throws as well.
            return rows(cell.rows, x, x + width, top);
        case Cell::SPACE:
            return top;
        }
        return top;
    }

    std::vector<DialogControl>& m_out;
    const Spacing& m_spacing;
    const MSTR& m_title;
};

} // namespace

Cell label(const MCHAR* text, int width, int height) { return label(0, text, width, height); }

// Passing the height as span too keeps the one-unit drop out of the line's height: a 10-unit label
// in a line at 4 covers 5 to 15 but counts only to 14.
Cell label(int id, const MCHAR* text, int width, int height, DWORD style) {
    // A label sits one unit below the fields beside it, so that their texts line up.
    return single(id, WC_STATIC, text, width, height, style, 1, height);
}

// Built like a plain edit field, then switched to SPINNER so that placing splits the width between
// the field and its arrows.
Cell spinner(int editId, int spinnerId, int width, int height) {
    Cell cell = single(editId, CUSTEDITWINDOWCLASS, u"", width, height, 0);
    cell.kind = Cell::SPINNER;
    cell.spinnerId = spinnerId;
    return cell;
}

Cell swatch(int id, int width, int height) { return single(id, COLORSWATCHWINDOWCLASS, u"", width, height, 0); }

Cell check(int id, const MCHAR* text, int width, DWORD style) {
    return single(id, WC_BUTTON, text, width, 10, BS_AUTOCHECKBOX | style);
}

Cell radio(int id, const MCHAR* text, int width, DWORD style) {
    return single(id, WC_BUTTON, text, width, 10, BS_AUTORADIOBUTTON | style);
}

Cell mapButton(int id, int width, int height, const MCHAR* text) {
    return single(id, CUSTBUTTONWINDOWCLASS, text, width, height, 0);
}

Cell button(int id, const MCHAR* text, int width, int height) {
    return single(id, CUSTBUTTONWINDOWCLASS, text, width, height, 0);
}

Cell pushButton(int id, const MCHAR* text, int width, int height, DWORD style) {
    return single(id, WC_BUTTON, text, width, height, BS_PUSHBUTTON | style);
}

Cell edit(int id, int width, int height, DWORD style) { return single(id, CUSTEDITWINDOWCLASS, u"", width, height, style); }

Cell list(int id, int width, int dropHeight, DWORD style) {
    return single(id, WC_COMBOBOX, u"", width, dropHeight, style, 0, 12);
}

Cell control(int id, const MCHAR* className, const MCHAR* text, int width, int height, DWORD style) {
    return single(id, className, text, width, height, style);
}

// Its control is never appended; it only moves the following cells along. A width of 0 makes it
// take a share like any other cell.
Cell space(int width) {
    Cell cell;
    cell.kind = Cell::SPACE;
    cell.width = width;
    return cell;
}

Cell column(int width, std::vector<Row> rows) {
    Cell cell;
    cell.kind = Cell::COLUMN;
    cell.width = width;
    cell.rows = std::move(rows);
    return cell;
}

Row line(std::vector<Cell> cells, int gapBelow) {
    Row row;
    row.cells = std::move(cells);
    row.gapBelow = gapBelow;
    return row;
}

Row group(const MCHAR* title, std::vector<Row> rows, int gapBelow) {
    Row row;
    // Set explicitly so that a group with an empty title is still laid out as a box and not as an
    // empty line.
    row.box = true;
    row.groupTitle = title;
    row.rows = std::move(rows);
    row.gapBelow = gapBelow;
    return row;
}

// Controls already in the template stay in front of the new ones. If a line is refused, the
// exception leaves the controls placed so far in the list and the height as it was.
int LayOut(DialogTemplate& dialogTemplate, const std::vector<Row>& rows, const Spacing& spacing) {
    Placer placer(dialogTemplate.controls, spacing, dialogTemplate.title);
    const int bottom = placer.rows(rows, spacing.side, dialogTemplate.width - spacing.side, spacing.top);
    dialogTemplate.height = bottom + spacing.bottom;
    return bottom;
}

} // namespace Velmix::DialogRows
