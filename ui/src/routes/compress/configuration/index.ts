export { ConfigurationPanel, type ConfigurationPanelProps } from "./ConfigurationPanel";
export { TransformEditor } from "./TransformEditor";
