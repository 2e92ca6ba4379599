#pragma once
// Dialog templates made from tables of rows. A row is a line of cells placed left to right (a
// label, a spinner's edit field and arrows, a colour swatch, a map button, a check box...), a group
// box around rows of its own, or a column of rows inside one cell of a line. The layout gives every
// control its place; the controls keep the order of the table, which is the dialog's tab order
// (and the order that joins radio buttons into groups).
//
// Thread rules: the tables are plain data; templates are registered on the host's user-interface
// thread.

#include "host/ui/Dialogs.h"

#include <vector>

namespace Velmix::DialogRows {

struct Row;

/// One cell of a line.
struct Cell {
    enum Kind {
        /// One control as wide as the cell.
        CONTROL,
        /// An edit field and its spinner arrows at its right.
        SPINNER,
        /// Rows of their own, as wide as the cell.
        COLUMN,
        /// Empty room.
        SPACE,
    };
    Kind kind = CONTROL;
    /// Width in dialog units; 0: a share of what the fixed cells of the line leave.
    int width = 0;
    /// CONTROL: the control (its y: offset from the top of the line, its height: as placed);
    /// SPINNER: the edit field.
    Host::DialogControl control;
    /// SPINNER: the arrows.
    int spinnerId = 0;
    /// The height the cell takes in its line (0: the control's offset and height).
    int span = 0;
    /// COLUMN: its rows.
    std::vector<Row> rows;
};

/// A line of cells, or a group box with rows inside.
struct Row {
    std::vector<Cell> cells;
    /// A group box of groupTitle (which may be empty) around rows.
    bool box = false;
    Host::MSTR groupTitle;
    std::vector<Row> rows;
    /// Extra room below the row (negative: less, for a heading over its fields).
    int gapBelow = 0;
};

// Cells of the kinds the dialogs use. Texts, ids and styles go to the template as given.
/// A static text; taller than a line, it wraps.
Cell label(const Host::MCHAR* text, int width = 0, int height = 10);
/// A static text the dialog changes or hides.
Cell label(int id, const Host::MCHAR* text, int width = 0, int height = 10, Host::DWORD style = 0);
Cell spinner(int editId, int spinnerId, int width = 41, int height = 10);
Cell swatch(int id, int width = 30, int height = 10);
Cell check(int id, const Host::MCHAR* text, int width = 0, Host::DWORD style = 0);
/// style: WS_GROUP on the first choice of a group.
Cell radio(int id, const Host::MCHAR* text, int width = 0, Host::DWORD style = 0);
/// A map (or material) slot button.
Cell mapButton(int id, int width = 0, int height = 10, const Host::MCHAR* text = u"None");
/// A button of the host's own kind (CustButton).
Cell button(int id, const Host::MCHAR* text, int width = 0, int height = 12);
/// A standard push button.
Cell pushButton(int id, const Host::MCHAR* text, int width = 0, int height = 12, Host::DWORD style = 0);
/// An edit field of the host's own kind (CustEdit).
Cell edit(int id, int width = 0, int height = 10, Host::DWORD style = 0);
/// A drop-down list; dropHeight: its open list, the line takes the closed field only.
Cell list(int id, int width = 0, int dropHeight = 80, Host::DWORD style = 0);
/// Any other control (a list box, a picture, a link, a window of a plug-in's own class).
Cell control(int id, const Host::MCHAR* className, const Host::MCHAR* text, int width, int height, Host::DWORD style = 0);
Cell space(int width);
Cell column(int width, std::vector<Row> rows);

Row line(std::vector<Cell> cells, int gapBelow = 0);
Row group(const Host::MCHAR* title, std::vector<Row> rows, int gapBelow = 0);

/// Room around and between things, in dialog units.
struct Spacing {
    /// The page's first line; the page's left and right edges to its lines.
    int top = 4;
    int side = 6;
    /// Between lines and between the cells of a line.
    int lineGap = 3;
    int cellGap = 2;
    /// How far a group box's lines sit inside the lines around it (its frame reaches 2 units
    /// beyond those).
    int groupIndent = 4;
    /// Below the last row to the page's bottom.
    int bottom = 4;
};

/// Appends the rows' controls to the template in table order, placed from y = spacing.top across
/// the template's width, and sets its height to hold them. Returns the bottom of the last row.
/// Throws Exception when a line's fixed cells are wider than its room.
int LayOut(Host::DialogTemplate& dialogTemplate, const std::vector<Row>& rows, const Spacing& spacing = {});

} // namespace Velmix::DialogRows
