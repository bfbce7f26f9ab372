// A program that floods its output, in assembler text. Cells: an outer
// count, a middle and an inner one of 255 each, and the character written:
// 14 writes a pass, each one more than the last, so the codes run through
// all 256 (controls, ASCII, two-byte characters). About 1.37 MB of output
// for each of the outer count; with none, it never ends.
export function floodSource(outer) {
  const writes = Array(14).fill(':').join(' + ');
  const inner = `> ${writes} + < -`;
  const body = `> +255 while > +255 while ${inner} end < - end < -`;
  return outer > 0 ? `+${outer} while ${body} end\nhalt\n`
                   : `+ while > ${writes} + < end\nhalt\n`;
}
