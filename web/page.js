// The page shows what the C++ side (sonafex.js) knows and asks it to act:
// every reading, edit, arrangement, save and listing is made there. Files the
// user picks or drops are written into its in-memory file system, under a
// folder of their own for each opening, and read there by path; files to
// download are read back from it. Nothing is sent anywhere.
"use strict";

const CELL = "\x1f";
const ROW = "\x1e";
const NAME_COLUMN = 2;
const FIRST_CATEGORY = 3;
const LAST_CATEGORY = 10;

const $ = (id) => document.getElementById(id);
const grid = $("patches");
const body = $("body");
const spacer = $("spacer");
const statusLine = $("status");

let page = null;
let openings = 0;
let rowHeight = 24;
let rowTotal = 0;
let current = -1;   // the current row, -1 for none
let currentColumn = NAME_COLUMN;
let anchor = -1;    // where a Shift selection starts
let selected = new Set();
let sortColumn = -1;
let sortDescending = false;
let editor = null;
// What is open, a key a file (its path as picked, size and date): the same
// files picked again are not read twice.
let openedFiles = new Set();
// The columns' widths in pixels, each dragged by its right edge; at first
// those of the style sheet (in rem).
const remPixels = parseFloat(getComputedStyle(document.documentElement).fontSize);
const columnWidths = [13, 3.5, 7.5, 7.5, 7.5, 7.5, 7.5, 7.5, 7.5, 7.5, 7.5, 3.5].map((rem) => rem * remPixels);
const LIBRARY_COLUMN = 0;
const measuring = document.createElement("canvas").getContext("2d");

// A function giving a text's width in pixels in the font of element.
function measurerFor(element) {
  const font = getComputedStyle(element).font;
  return (text) => {
    measuring.font = font;
    return Math.ceil(measuring.measureText(text).width);
  };
}

// A library's text cut to width by the windows' rule: "(64 patches)" and the
// file name stay whole, the folders lose their middle first.
function fitLibrary(path, suffix, width, measure) {
  return measure(path + suffix) <= width ? path + suffix : page.elidedLibrary(path, suffix, width, measure);
}

function applyColumnWidths() {
  grid.style.setProperty("--columns", columnWidths.map((width) => width + "px").join(" "));
}

// Every action's words replace the last ones. A "\x1e" in front marks what
// an edit says when it is made, as against why it was not.
function say(text) {
  statusLine.textContent = text.startsWith(ROW) ? text.slice(1) : text;
}

function refused(answer) {
  return answer !== "" && !answer.startsWith(ROW);
}

// ---- opening

function writeInto(folder, relative, bytes) {
  const parts = relative.split("/").filter((part) => part !== "" && part !== "." && part !== "..");
  let path = folder;
  for (let k = 0; k < parts.length - 1; ++k) {
    path += "/" + parts[k];
    if (!Module.FS.analyzePath(path).exists) Module.FS.mkdir(path);
  }
  path += "/" + parts[parts.length - 1];
  Module.FS.writeFile(path, bytes);
  return parts;
}

// entries: [{path: "folder/sub/name.lib" or "name.lib", file: File}]
// started: when the user's choice reached the page (performance.now()); how
// long the opening took is left in body's data-opening-ms for measurements.
async function openEntries(entries, started) {
  if (!page || entries.length === 0) return;
  const keyOf = (entry) => [entry.path, entry.file.size, entry.file.lastModified].join("\0");
  entries = entries.filter((entry) => !openedFiles.has(keyOf(entry)));
  if (entries.length === 0) {
    say("Those files are open already.");
    return;
  }
  for (const entry of entries) openedFiles.add(keyOf(entry));
  const folder = "/opened/" + ++openings;
  Module.FS.mkdirTree(folder);
  const tops = [];
  for (const entry of entries) {
    const bytes = new Uint8Array(await entry.file.arrayBuffer());
    const parts = writeInto(folder, entry.path, bytes);
    const top = folder + "/" + parts[0];
    if (!tops.includes(top)) tops.push(top);
  }
  say("Reading…");
  // Let the status line show before the reading holds the page.
  await new Promise((resolve) => setTimeout(resolve, 0));
  const status = page.open(tops.join("\n"));
  current = -1;
  selected.clear();
  // The view is made again by the reading, with the filter as it was.
  refreshLibraries();
  refreshTable();
  refreshCommands();
  say(status);
  document.body.dataset.openingMs = String(performance.now() - started);
}

function entriesOfInput(input) {
  return Array.from(input.files, (file) => ({ path: file.webkitRelativePath || file.name, file }));
}

async function entriesOfDrop(items) {
  const entries = [];
  async function walk(entry, prefix) {
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      entries.push({ path: prefix + entry.name, file });
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (batch.length === 0) break;
        for (const child of batch) await walk(child, prefix + entry.name + "/");
      }
    }
  }
  const roots = Array.from(items, (item) => item.webkitGetAsEntry()).filter((entry) => entry);
  for (const root of roots) await walk(root, "");
  return entries;
}

// ---- the table

function buildHeader() {
  const titles = page.columnTitles().split(CELL);
  const row = $("column-titles");
  row.textContent = "";
  for (let column = 0; column < 12; ++column) {
    const cell = document.createElement("div");
    cell.setAttribute("role", "columnheader");
    cell.setAttribute("aria-colindex", String(column + 1));
    // A button, so that sorting is reached with Tab too.
    const button = document.createElement("button");
    button.type = "button";
    button.id = "sort-" + column;
    button.textContent = titles[column];
    button.addEventListener("click", () => sortBy(column));
    cell.appendChild(button);
    const edge = document.createElement("div");
    edge.className = "resizer";
    edge.setAttribute("aria-hidden", "true");
    edge.addEventListener("pointerdown", (event) => {
      event.preventDefault();
      event.stopPropagation();
      const startX = event.clientX;
      const startWidth = columnWidths[column];
      edge.setPointerCapture(event.pointerId);
      const move = (moved) => {
        columnWidths[column] = Math.max(24, Math.round(startWidth + moved.clientX - startX));
        applyColumnWidths();
        renderRows();
      };
      const stop = () => {
        edge.removeEventListener("pointermove", move);
        edge.removeEventListener("pointerup", stop);
        edge.removeEventListener("pointercancel", stop);
      };
      edge.addEventListener("pointermove", move);
      edge.addEventListener("pointerup", stop);
      edge.addEventListener("pointercancel", stop);
    });
    edge.addEventListener("click", (event) => event.stopPropagation());
    cell.appendChild(edge);
    row.appendChild(cell);
  }
  row.className = "row";
  applyColumnWidths();
}

function sortBy(column) {
  if (sortColumn === column) sortDescending = !sortDescending;
  else { sortColumn = column; sortDescending = false; }
  page.sortBy(sortColumn, sortDescending);
  for (const cell of $("column-titles").children) {
    const index = Number(cell.getAttribute("aria-colindex")) - 1;
    if (index === sortColumn) cell.setAttribute("aria-sort", sortDescending ? "descending" : "ascending");
    else cell.removeAttribute("aria-sort");
  }
  selected.clear();
  current = -1;
  refreshTable();
}

function refreshTable() {
  rowTotal = page.rowCount();
  grid.setAttribute("aria-rowcount", String(rowTotal + 1));
  spacer.style.height = rowTotal * rowHeight + "px";
  $("shown").textContent = rowTotal + " of " + page.patchCount() + " patches";
  if (current >= rowTotal) current = rowTotal - 1;
  renderRows();
}

function renderRows() {
  const headHeight = $("column-titles").offsetHeight;
  const top = Math.max(0, grid.scrollTop);
  const first = Math.max(0, Math.floor(top / rowHeight) - 2);
  const visible = Math.ceil(grid.clientHeight / rowHeight) + 4;
  const text = page.rows(first, visible);
  const rows = text.split(ROW);
  rows.pop();
  for (const old of body.querySelectorAll(".row")) old.remove();
  const fragment = document.createDocumentFragment();
  rows.forEach((rowText, k) => {
    const index = first + k;
    const cells = rowText.split(CELL);
    const flags = cells.pop();
    const row = document.createElement("div");
    row.className = "row" + (flags[0] === "r" ? " readonly" : "");
    row.setAttribute("role", "row");
    row.setAttribute("aria-rowindex", String(index + 2));
    row.setAttribute("aria-selected", selected.has(index) ? "true" : "false");
    row.style.top = index * rowHeight + "px";
    row.dataset.row = String(index);
    cells.forEach((value, column) => {
      const cell = document.createElement("div");
      cell.setAttribute("role", "gridcell");
      cell.setAttribute("aria-colindex", String(column + 1));
      cell.id = "cell-" + index + "-" + column;
      if (flags[1 + column] === "1") cell.classList.add("changed");
      if (flags[0] === "r" && (column === NAME_COLUMN || (column >= FIRST_CATEGORY && column <= LAST_CATEGORY)))
        cell.setAttribute("aria-readonly", "true");
      if (index === current && column === currentColumn) cell.classList.add("current");
      cell.textContent = value;
      if (column === LIBRARY_COLUMN) cell.title = value;
      row.appendChild(cell);
    });
    fragment.appendChild(row);
  });
  body.appendChild(fragment);
  // Library cells cut to their width once they are laid out, the full path
  // in their tooltip.
  const libraryCells = body.querySelectorAll("[role=gridcell][aria-colindex='1']");
  if (libraryCells.length > 0) {
    const measure = measurerFor(libraryCells[0]);
    const width = libraryCells[0].clientWidth - 8;
    for (const cell of libraryCells) cell.textContent = fitLibrary(cell.title, "", width, measure);
  }
  body.style.height = rowTotal * rowHeight + "px";
  if (current >= 0 && current >= first && current < first + rows.length)
    grid.setAttribute("aria-activedescendant", "cell-" + current + "-" + currentColumn);
  else grid.removeAttribute("aria-activedescendant");
  void headHeight;
}

function scrollToRow(row) {
  const headHeight = $("column-titles").offsetHeight;
  const top = row * rowHeight;
  if (top < grid.scrollTop) grid.scrollTop = top;
  else if (top + rowHeight > grid.scrollTop + grid.clientHeight - headHeight)
    grid.scrollTop = top + rowHeight - grid.clientHeight + headHeight;
}

function setCurrent(row, extend, toggle) {
  if (rowTotal === 0) return;
  row = Math.max(0, Math.min(rowTotal - 1, row));
  if (extend && anchor >= 0) {
    selected.clear();
    for (let k = Math.min(anchor, row); k <= Math.max(anchor, row); ++k) selected.add(k);
  } else if (toggle) {
    if (selected.has(row)) selected.delete(row);
    else selected.add(row);
    anchor = row;
  } else {
    selected = new Set([row]);
    anchor = row;
  }
  current = row;
  scrollToRow(row);
  renderRows();
}

function selectedRows() {
  const rows = selected.size > 0 ? Array.from(selected) : current >= 0 ? [current] : [];
  return rows.sort((a, b) => a - b).join(",");
}

// ---- the lists beside the table

// Options go in all at once: a select rebuilt one option at a time does work
// for every option on every insertion, which 10,000 libraries make slow.
function fillSelect(select, entries) {
  const fragment = document.createDocumentFragment();
  for (const [value, text] of entries) fragment.appendChild(new Option(text, value));
  select.replaceChildren(fragment);
}

// The Libraries list's entries, "PATH (N patches)", cut to the list's width
// by the same rule as the Library cells; the whole entry is the tooltip.
function fitLibraryEntries(select) {
  const measure = measurerFor(select);
  // clientWidth leaves out the scroll bar; the rest is the options' padding.
  const width = select.clientWidth - 8;
  for (const option of select.options) {
    if (option.value === "-1") continue;
    const text = option.title || option.text;
    option.title = text;
    const cut = text.lastIndexOf(" (");
    option.text = cut < 0 ? fitLibrary(text, "", width, measure)
                          : fitLibrary(text.slice(0, cut), text.slice(cut), width, measure);
  }
}

function entriesOf(text) {
  return text.split(ROW).filter((entry) => entry).map((entry) => entry.split(CELL));
}

function refreshLibraries() {
  const list = $("libraries");
  const chosen = list.value;
  const libraries = entriesOf(page.libraries());
  fillSelect(list, [["-1", "All libraries"], ...libraries]);
  fitLibraryEntries(list);
  // The categories some patch holds, as the windows' category box lists them.
  const categories = $("category");
  const category = categories.value;
  const entries = entriesOf(page.categoryFilter());
  fillSelect(categories, entries);
  categories.value = entries.some(([number]) => number === category) ? category : "0";
  list.value = libraries.some(([index]) => index === chosen) ? chosen : "-1";
  const listing = $("listing");
  const listed = listing.value;
  const listables = entriesOf(page.listables());
  fillSelect(listing, listables);
  if (listables.some(([key]) => key === listed)) listing.value = listed;
}

function setView() {
  page.setView($("filter").value, Number($("libraries").value), Number($("category").value), $("twins-only").checked);
}

function applyView() {
  say("");
  setView();
  selected.clear();
  current = -1;
  grid.scrollTop = 0;
  refreshTable();
}

function refreshCommands() {
  $("undo").disabled = !page.canUndo();
  $("redo").disabled = !page.canRedo();
  $("save").disabled = !page.modified();
  document.title = "Sonafex Collection" + (page.modified() ? " *" : "");
}

// ---- the character set, remembered in the browser between visits where it
// lets the page keep anything (not in every private window, nor for every
// file:// page)

const CHARSET_KEY = "sonafex.charset";

function rememberedCharset() {
  try {
    return window.localStorage.getItem(CHARSET_KEY);
  } catch (refusal) {
    return null;
  }
}

function rememberCharset(word) {
  try {
    window.localStorage.setItem(CHARSET_KEY, word);
  } catch (refusal) {
    // This visit keeps the choice all the same.
  }
}

// The rows show their bytes again through the new set; edits not saved keep
// theirs, and the filter matches and the sort go by the new characters.
function chooseCharset(word) {
  if (!page.setCharset(word)) return;
  rememberCharset(word);
  refreshAll();
  say("Names are shown and typed in the " + $("charset").selectedOptions[0].textContent + " character set.");
}

function refreshAll() {
  refreshLibraries();
  setView();
  refreshTable();
  refreshCommands();
}

// ---- editing and arranging

function afterEdit(answer, placed) {
  refreshLibraries();
  refreshTable();
  if (placed) {
    const rows = page.placedRows().split(",").filter((row) => row !== "").map(Number);
    if (rows.length > 0) {
      selected = new Set(rows);
      current = rows[0];
      anchor = current;
      scrollToRow(current);
      renderRows();
    }
  }
  refreshCommands();
  say(answer);
  grid.focus();
}

const commands = {
  cut: () => afterEdit(page.cut(selectedRows()), true),
  copy: () => { say(page.copy(selectedRows())); refreshCommands(); },
  paste: () => afterEdit(page.paste(current, false), true),
  "paste-at-end": () => afterEdit(page.paste(current, true), true),
  delete: () => afterEdit(page.remove(selectedRows()), true),
  "move-up": () => afterEdit(page.shift(selectedRows(), -1), true),
  "move-down": () => afterEdit(page.shift(selectedRows(), 1), true),
  undo: () => afterEdit(page.undo(), true),
  redo: () => afterEdit(page.redo(), true),
  save: () => download(page.save()),
  "new-library": () => download(page.newLibrary(selectedRows())),
  "export-listing": () => {
    const [kind, index] = ($("listing").value || "l:-1").split(":");
    // The chosen library is the one the Libraries list shows.
    download(page.exportListing(kind, kind === "l" ? Number($("libraries").value) : Number(index)));
  },
};

function startEditing(column) {
  if (current < 0) return;
  if (column !== NAME_COLUMN && (column < FIRST_CATEGORY || column > LAST_CATEGORY)) column = NAME_COLUMN;
  const refusal = page.editRefusal(current);
  if (refusal) { say(refusal); return; }
  currentColumn = column;
  scrollToRow(current);
  renderRows();
  const cell = $("cell-" + current + "-" + column);
  if (!cell) return;
  const row = current;
  editor = document.createElement("input");
  editor.className = "editor";
  editor.setAttribute("aria-label", column === NAME_COLUMN ? "Name" : "Category " + (column - FIRST_CATEGORY + 1));
  editor.value = page.editText(row, column);
  editor.style.left = cell.offsetLeft + "px";
  editor.style.top = row * rowHeight + "px";
  editor.style.width = Math.max(cell.offsetWidth, 120) + "px";
  // Why a text is refused, shown under the editor while it stays open.
  const reason = document.createElement("div");
  reason.id = "editor-reason";
  reason.className = "editor-reason";
  reason.setAttribute("role", "alert");
  reason.hidden = true;
  reason.style.left = editor.style.left;
  reason.style.top = (row + 1) * rowHeight + "px";
  editor.setAttribute("aria-describedby", reason.id);
  // A category's editor is a combobox: its list shows the entries the text
  // picks, narrowing as it is typed; the arrows walk it, Enter or a click
  // takes the entry. The reason for a refusal then stands beside it.
  let list = null;
  if (column !== NAME_COLUMN) {
    reason.style.left = cell.offsetLeft + Math.max(cell.offsetWidth, 120) + 4 + "px";
    reason.style.top = editor.style.top;
    const entries = page.categoryEntries().split(ROW).filter((entry) => entry);
    let shownEntries = entries;
    let active = -1;
    list = document.createElement("ul");
    list.id = "category-list";
    list.className = "category-list";
    list.setAttribute("role", "listbox");
    list.setAttribute("aria-label", "Categories");
    list.style.left = editor.style.left;
    list.style.top = (row + 1) * rowHeight + "px";
    editor.setAttribute("role", "combobox");
    editor.setAttribute("aria-autocomplete", "list");
    editor.setAttribute("aria-expanded", "true");
    editor.setAttribute("aria-controls", list.id);
    const choose = (k) => {
      active = k;
      for (const option of list.children) option.setAttribute("aria-selected", "false");
      if (k < 0 || k >= list.children.length) {
        editor.removeAttribute("aria-activedescendant");
        return;
      }
      const option = list.children[k];
      option.setAttribute("aria-selected", "true");
      editor.setAttribute("aria-activedescendant", option.id);
      option.scrollIntoView({ block: "nearest" });
    };
    // Every entry while the text is the cell's own; then those whose name
    // (or whose whole entry) begins with the text.
    const show = (text, everything) => {
      const typed = text.trim().toLowerCase();
      shownEntries = everything || typed === "" ? entries : entries.filter((entry) => {
        const name = entry.slice(entry.indexOf(" - ") + 3).toLowerCase();
        return name.startsWith(typed) || entry.toLowerCase().startsWith(typed);
      });
      list.replaceChildren(...shownEntries.map((entry, k) => {
        const option = document.createElement("li");
        option.id = "category-option-" + k;
        option.setAttribute("role", "option");
        option.textContent = entry;
        option.addEventListener("mousedown", (event) => {
          event.preventDefault();
          editor.value = entry;
          finish(true, true);
        });
        return option;
      }));
      choose(everything ? entries.indexOf(text) : (typed !== "" && shownEntries.length > 0 ? 0 : -1));
    };
    editor.addEventListener("input", () => show(editor.value, false));
    editor.addEventListener("keydown", (event) => {
      if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
      event.preventDefault();
      choose(Math.max(0, Math.min(shownEntries.length - 1, active + (event.key === "ArrowDown" ? 1 : -1))));
      if (active >= 0) editor.value = shownEntries[active];
    });
    body.appendChild(list);
    show(editor.value, true);
  }
  body.appendChild(editor);
  body.appendChild(reason);
  editor.focus();
  editor.select();
  const close = () => {
    editor.remove();
    reason.remove();
    if (list) list.remove();
    editor = null;
  };
  // Enter keeps a refused text in the editor, with the reason beside it, for
  // the user to mend; leaving the editor otherwise gives up the text.
  const finish = (keep, stay) => {
    if (!editor) return;
    if (!keep) { close(); grid.focus(); return; }
    const answer = column === NAME_COLUMN ? page.rename(row, editor.value)
                                          : page.setCategory(row, column - FIRST_CATEGORY, editor.value);
    if (refused(answer) && stay) {
      reason.textContent = answer;
      reason.hidden = false;
      editor.setAttribute("aria-invalid", "true");
      say(answer);
      return;
    }
    close();
    afterEdit(answer, false);
  };
  editor.addEventListener("keydown", (event) => {
    event.stopPropagation();
    if (event.key === "Enter") { event.preventDefault(); finish(true, true); }
    else if (event.key === "Escape") { event.preventDefault(); finish(false, false); }
  });
  editor.addEventListener("blur", () => finish(true, false));
}

// ---- downloading

// answer: "PATH\x1fNAME", then "\x1eSENTENCE" when something is to be said.
function download(answer) {
  if (!answer) return;
  const [offer, ...words] = answer.split(ROW);
  if (offer) {
    const [path, name] = offer.split(CELL);
    const bytes = Module.FS.readFile(path);
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    say("Downloaded " + name + ".");
  }
  if (words.length > 0) say(words.join("\n"));
  refreshLibraries();
  refreshTable();
  refreshCommands();
}

// ---- keys and pointer

grid.addEventListener("keydown", (event) => {
  if (event.target !== grid) return;  // the column titles' buttons keep their keys
  const control = event.ctrlKey || event.metaKey;
  const key = event.key;
  let command = null;
  if (event.altKey && key === "ArrowUp") command = "move-up";
  else if (event.altKey && key === "ArrowDown") command = "move-down";
  else if (control && (key === "x" || key === "X")) command = "cut";
  else if (control && (key === "c" || key === "C")) command = "copy";
  else if (control && event.shiftKey && (key === "v" || key === "V")) command = "paste-at-end";
  else if (control && (key === "v" || key === "V")) command = "paste";
  else if (control && (key === "z" || key === "Z")) command = "undo";
  else if (control && (key === "y" || key === "Y")) command = "redo";
  else if (key === "Delete") command = "delete";
  if (command) {
    event.preventDefault();
    commands[command]();
    return;
  }
  const page_ = Math.max(1, Math.floor(grid.clientHeight / rowHeight) - 2);
  const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: page_, PageUp: -page_ };
  if (key in moves) {
    event.preventDefault();
    setCurrent((current < 0 ? 0 : current + moves[key]) - (current < 0 && moves[key] > 0 ? 0 : 0), event.shiftKey, false);
  } else if (key === "Home" && control) {
    event.preventDefault(); setCurrent(0, event.shiftKey, false);
  } else if (key === "End" && control) {
    event.preventDefault(); setCurrent(rowTotal - 1, event.shiftKey, false);
  } else if (key === "ArrowLeft" || key === "ArrowRight") {
    event.preventDefault();
    currentColumn = Math.max(0, Math.min(11, currentColumn + (key === "ArrowLeft" ? -1 : 1)));
    if (current < 0) setCurrent(0, false, false); else renderRows();
  } else if (key === " " && control) {
    event.preventDefault(); setCurrent(current, false, true);
  } else if (key === "a" && control) {
    event.preventDefault();
    selected = new Set(Array.from({ length: rowTotal }, (_, k) => k));
    renderRows();
  } else if (key === "F2" || key === "Enter") {
    event.preventDefault(); startEditing(currentColumn);
  }
});

grid.addEventListener("focus", () => {
  if (current < 0 && rowTotal > 0) setCurrent(0, false, false);
});

body.addEventListener("mousedown", (event) => {
  const row = event.target.closest(".row");
  const cell = event.target.closest("[role=gridcell]");
  if (!row || event.target === editor) return;
  if (cell) currentColumn = Number(cell.getAttribute("aria-colindex")) - 1;
  setCurrent(Number(row.dataset.row), event.shiftKey, event.ctrlKey || event.metaKey);
  // Every press draws the rows anew, so the two presses of a double-click
  // land on two elements and no dblclick comes: the second press edits. Its
  // own focus change would take the editor's focus away at once.
  if (event.detail === 2 && cell) {
    event.preventDefault();
    startEditing(currentColumn);
  }
});

grid.addEventListener("scroll", () => { if (!editor) renderRows(); });
window.addEventListener("resize", () => {
  renderRows();
  fitLibraryEntries($("libraries"));
});

for (const id of Object.keys(commands)) $(id).addEventListener("click", () => commands[id]());
$("open-files").addEventListener("click", () => $("file-input").click());
$("close-all").addEventListener("click", () => {
  if (page.modified() && !window.confirm("Close everything and lose the changes not saved? Save first to keep them.")) {
    say("Nothing was closed.");
    return;
  }
  page.closeAll();
  openedFiles = new Set();
  current = -1;
  selected.clear();
  refreshAll();
  say("Closed everything that was open.");
});
$("open-folder").addEventListener("click", () => $("folder-input").click());
for (const id of ["file-input", "folder-input"]) {
  $(id).addEventListener("change", async (event) => {
    const started = performance.now();
    await openEntries(entriesOfInput(event.target), started);
    event.target.value = "";
  });
}
$("filter").addEventListener("input", applyView);
$("category").addEventListener("change", applyView);
$("twins-only").addEventListener("change", applyView);
$("libraries").addEventListener("change", applyView);
$("charset").addEventListener("change", (event) => chooseCharset(event.target.value));

document.addEventListener("dragover", (event) => {
  event.preventDefault();
  document.body.classList.add("dragging");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
document.addEventListener("drop", async (event) => {
  event.preventDefault();
  document.body.classList.remove("dragging");
  const started = performance.now();
  await openEntries(await entriesOfDrop(event.dataTransfer.items), started);
});

window.addEventListener("beforeunload", (event) => {
  if (page && page.modified()) { event.preventDefault(); event.returnValue = ""; }
});

Module.onRuntimeInitialized = () => {
  page = new Module.WebPage();
  const remembered = rememberedCharset();
  if (remembered) page.setCharset(remembered);
  $("charset").value = page.charset();
  buildHeader();
  refreshAll();
  document.body.dataset.ready = "true";
};
if (Module.calledRun) Module.onRuntimeInitialized();
