import "./styles/index.css";
import { setWindowGlobals } from "./lib/app-info";
// Stores that start with the bundle: the theme is read and the statistics are loaded now.
import "./lib/theme";
import "./lib/stats";
// The single-video job outlives its screen, and its initial options are the defaults of now.
import "./routes/compress/video-compression-store";
import { mountApp } from "./mount";

setWindowGlobals(import.meta.env.MODE);
mountApp(document.getElementById("app"));
