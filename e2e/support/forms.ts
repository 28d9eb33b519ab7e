import { expect, type Page } from '@playwright/test';

/** Ticks every agreement of the registration form once the service's list has arrived. */
export async function acceptAgreements(page: Page): Promise<void> {
  const boxes = page.locator('.auth-legal-row input[type="checkbox"]');
  // The agreements load after the form shows; checking before they arrive ticks nothing.
  await expect(boxes.first()).toBeVisible();
  for (const box of await boxes.all()) await box.check();
}
