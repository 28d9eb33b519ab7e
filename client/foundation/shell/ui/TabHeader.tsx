/** Heading of a settings tab: kicker, title and an optional line below. */
export function TabHeader({ kicker, title, subtitle }: { kicker: string; title: string; subtitle?: string }) {
  return (
    <header className="settings-tab-header">
      <span className="kicker">{kicker}</span>
      <h2 className="settings-tab-title">{title}</h2>
      {subtitle ? <p className="settings-tab-subtitle">{subtitle}</p> : null}
    </header>
  );
}
