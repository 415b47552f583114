// Problems the page's tests make to size.

// A path of n attributes whose dependencies run last link first, a pass for
// each: lossless, and slow to decide for a few thousand.
export function long_path(n) {
  const schemes = [], deps = [];
  for (let i = 1; i < n; ++i) schemes.push(`P${i},P${i + 1}`);
  for (let i = n - 1; i >= 1; --i) deps.push(`P${i}->P${i + 1}`);
  return `${schemes.join('\n')}\n\n${deps.join('\n')}\n`;
}

// A lossy problem of `rows` schemes over 4 * `slices` attributes A0, A1...:
// scheme i holds all but the four of slice i % slices, and the
// dependencies give each row back the first two of its slice, from the
// attribute before it, but not the last two. So every row changes and none
// becomes complete.
export function wide_lossy(rows, slices) {
  const columns = 4 * slices, schemes = [], deps = [];
  for (let i = 0; i < rows; ++i) {
    const names = [];
    for (let j = 0; j < columns; ++j) if (Math.floor(j / 4) !== i % slices) names.push(`A${j}`);
    schemes.push(names.join(','));
  }
  for (let k = 0; k < slices; ++k) {
    deps.push(`A${(4 * k + columns - 1) % columns}->A${4 * k}`);
    deps.push(`A${4 * k}->A${4 * k + 1}`);
  }
  return `${schemes.join('\n')}\n\n${deps.join('\n')}\n`;
}
