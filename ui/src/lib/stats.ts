// The statistics store lives in lib/stores/ with the other page-lifetime stores; this path
// still answers for the batch loop and its screens until their imports name that home.
export * from "./stores/stats";
