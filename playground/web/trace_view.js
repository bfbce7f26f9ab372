// The trace table: the tracer's lines as it writes them, one cell per
// column. Its columns are blank-separated and no value holds a blank.

export function showTrace(table, traceText) {
  const lines = traceText.split('\n').filter((line) => line.trim() !== '');
  const fragment = document.createDocumentFragment();
  if (lines.length > 0) {
    const head = document.createElement('thead');
    head.append(rowOf('th', lines[0]));
    const body = document.createElement('tbody');
    for (const line of lines.slice(1)) body.append(rowOf('td', line));
    fragment.append(head, body);
  }
  table.replaceChildren(fragment);
  return Math.max(0, lines.length - 1);
}

function rowOf(cellTag, line) {
  const row = document.createElement('tr');
  for (const value of line.trim().split(/\s+/)) {
    const cell = document.createElement(cellTag);
    cell.textContent = value;
    row.append(cell);
  }
  return row;
}
