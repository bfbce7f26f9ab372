// A scrolling box that holds only the rows in sight, so that millions of
// rows cost the page no more than a screenful. Rows have one height; past
// what a browser lets an element be, the scroll bar maps onto the rows in
// proportion.

const kMaxSizerPx = 8e6;

// `renderRow(i)` returns the element for row i.
export function createVirtualRows(box, renderRow) {
  box.replaceChildren();
  const sizer = document.createElement('div');
  sizer.className = 'rows-sizer';
  const shown = document.createElement('div');
  shown.className = 'rows-shown';
  box.append(sizer, shown);
  const rows = {box, sizer, shown, renderRow, count: 0, rowPx: 0, drawn: ''};
  box.addEventListener('scroll', () => drawRows(rows));
  return rows;
}

function rowHeight(rows) {
  if (rows.rowPx > 0) return rows.rowPx;
  const probe = rows.renderRow(-1);
  rows.shown.replaceChildren(probe);
  const height = probe.getBoundingClientRect().height;
  rows.shown.replaceChildren();
  // Hidden (a closed details): measure again once it shows.
  if (height > 0) rows.rowPx = height;
  return height || 16;
}

function atEnd(box) {
  return box.scrollTop + box.clientHeight >= box.scrollHeight - 2;
}

// Sets the number of rows; a box scrolled to its end stays there.
export function setRowCount(rows, count) {
  const follow = atEnd(rows.box);
  rows.count = count;
  rows.sizer.style.height = `${Math.min(count * rowHeight(rows), kMaxSizerPx)}px`;
  if (follow) rows.box.scrollTop = rows.box.scrollHeight;
  rows.drawn = '';
  drawRows(rows);
}

// Measures and draws again: for a box that was hidden until now.
export function redrawRows(rows) {
  rows.rowPx = 0;
  setRowCount(rows, rows.count);
}

function drawRows(rows) {
  const {box, count} = rows;
  const rowPx = rowHeight(rows);
  const inSight = Math.ceil(box.clientHeight / rowPx) + 1;
  const fullPx = count * rowPx;
  let first;
  let top;
  if (fullPx <= kMaxSizerPx) {
    first = Math.floor(box.scrollTop / rowPx);
    top = first * rowPx;
  } else {
    const range = Math.max(1, kMaxSizerPx - box.clientHeight);
    first = Math.round(Math.min(1, box.scrollTop / range) * Math.max(0, count - inSight + 1));
    top = box.scrollTop;
  }
  first = Math.max(0, Math.min(first, count - 1));
  const last = Math.min(count, first + inSight);
  const key = `${first}:${last}:${top}`;
  if (key === rows.drawn) return;
  rows.drawn = key;
  const fragment = document.createDocumentFragment();
  for (let i = first; i < last; ++i) fragment.append(rows.renderRow(i));
  rows.shown.style.transform = `translateY(${top}px)`;
  rows.shown.replaceChildren(fragment);
}
