const BYTE_UNITS = ["B", "kB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"] as const;

/**
 * Display text of a byte count in decimal units with 3 significant digits; the empty text for 0,
 * a missing value or NaN.
 */
export function formatBytes(value: number | null | undefined): string {
  if (value === null || value === undefined || value === 0 || Number.isNaN(value)) {
    return "";
  }
  if (value < 0) {
    return `-${formatBytes(-value)}`;
  }
  if (value < 1) {
    return `${value} B`;
  }
  const unit = Math.min(Math.floor(Math.log10(value) / 3), BYTE_UNITS.length - 1);
  // toPrecision rounds to 3 significant digits; Number() then drops trailing zeros and any
  // exponent form ("1.00e+3" becomes 1000).
  const number = Number((value / 1000 ** unit).toPrecision(3));
  return `${number} ${BYTE_UNITS[unit]}`;
}

/**
 * Milliseconds of a time text "hours:minutes:seconds" with an optional fraction of seconds;
 * 0 when the text is missing or any part is unreadable.
 */
export function parseDuration(text: string | null | undefined): number {
  if (typeof text !== "string") {
    return 0;
  }
  const [hours, minutes, seconds] = text.split(":");
  if (hours === undefined || minutes === undefined || seconds === undefined) {
    return 0;
  }
  const total =
    Number.parseInt(hours, 10) * 3_600_000 + Number.parseInt(minutes, 10) * 60_000 + Number.parseFloat(seconds) * 1000;
  return Number.isNaN(total) ? 0 : total;
}
