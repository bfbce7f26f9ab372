// Programs made for the playground's tests and measurements.

// A straight program with no loop: 2N "+", then ", + + . + +", and the wrap
// back to the first digit decodes as ">". Each pass of L = 2N + 6 steps reads
// a line and writes the number read plus 2; it never halts, so the run ends
// at the read that finds the end of the input: step K * L + 2N + 1 with K
// lines.
export function straightReader(n) {
  return '20'.repeat(n) + '420531';
}

export function straightReaderFailingStep(n, lines) {
  return lines * (2 * n + 6) + 2 * n + 1;
}
