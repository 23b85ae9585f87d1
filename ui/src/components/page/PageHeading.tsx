/**
 * A screen's title and the line under it. It adds no element of its own around them, so the
 * screen decides how they sit in its layout.
 */
export function PageHeading({ title, description }: { title: string; description: string }) {
  return (
    <>
      <h1 className="text-3xl font-bold tracking-tight">{title}</h1>
      <p className="mt-1 text-slate-500 dark:text-slate-400">{description}</p>
    </>
  );
}
