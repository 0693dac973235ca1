// The built page asks no other host for anything before its login view is on screen: a slow or
// unreachable host must never hold the first paint. The login widget's script may follow, once
// the view has been painted.
import { test, expect } from './support/service';

interface Seen {
  url: string;
  /** Whether the login card was in the document and the page had painted content when it was asked for. */
  afterPaint: boolean;
}

test('the page requests nothing from another origin before the login view shows', async ({ page, service }) => {
  const own = new URL(service.url).origin;
  const foreign: Seen[] = [];

  await test.step('every request of another origin is held, noted and refused', async () => {
    await page.route(
      (url) => url.origin !== own,
      async (route) => {
        const afterPaint = await page
          .evaluate(
            () =>
              document.querySelector('.login-card') !== null &&
              performance.getEntriesByType('paint').some((e) => e.name === 'first-contentful-paint'),
          )
          .catch(() => false);
        foreign.push({ url: route.request().url(), afterPaint });
        await route.abort();
      },
    );
  });

  await test.step('the login view shows', async () => {
    await page.goto(service.url + '/');
    await expect(page.locator('.login-card')).toBeVisible();
  });

  await test.step('nothing of another origin was asked for before it painted', async () => {
    expect(foreign.filter((s) => !s.afterPaint)).toEqual([]);
    // Hints that open a connection to another host early are requests too, though no route sees them.
    const hints = await page.evaluate((origin) =>
      [...document.querySelectorAll<HTMLLinkElement>('link[href]')]
        .filter((l) => new URL(l.href, location.href).origin !== origin && l.rel !== 'icon')
        .map((l) => `${l.rel} ${l.href}`),
    own);
    expect(hints).toEqual([]);
  });
});
